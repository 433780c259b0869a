/*
 * Keeps one mutex and a poison flag for the whole process; a HelloLockHold owns the mutex from
 * try_take until its destructor.
 */
#include "desktop/hello/hello_lock.h"

#include <exception>
#include <mutex>

#include "desktop/app/command_errors.h"

namespace quillory::desktop {

namespace {

std::mutex hello_mutex;
bool hello_poisoned = false;  // guarded by hello_mutex while held, read after try_lock

}  // namespace

std::optional<HelloLockHold> HelloLockHold::try_take() {
  if (!hello_mutex.try_lock()) return std::nullopt;
  if (hello_poisoned) {
    hello_mutex.unlock();
    return std::nullopt;
  }
  return HelloLockHold(std::uncaught_exceptions());
}

HelloLockHold::HelloLockHold(HelloLockHold&& other) noexcept : owns_(other.owns_), exceptions_(other.exceptions_) {
  // The moved-from hold must not unlock: try_take moves its result into the optional, and the
  // temporary is destroyed right away.
  other.owns_ = false;
}

HelloLockHold::~HelloLockHold() {
  if (!owns_) return;
  // A higher count than at the start, say 1 against 0, means this hold is being destroyed by an
  // exception passing through.
  if (std::uncaught_exceptions() > exceptions_) hello_poisoned = true;
  hello_mutex.unlock();
}

CommandError hello_busy_error() {
  return command_error_new("hello_busy", "Finish the current system sign-in prompt first.");
}

}  // namespace quillory::desktop
