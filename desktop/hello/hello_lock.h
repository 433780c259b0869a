// hello_lock: one process-wide lock around every Hello operation (the three
// Hello commands that prompt, the passphrase change, the key adoption and the
// launch clean-up). It is only ever tried: a second operation is refused at
// once (hello_busy) rather than queueing a second prompt. An operation that
// ends by an exception leaves the lock poisoned until the program restarts.
//
//   auto hold = HelloLockHold::try_take();
//   if (!hold) return std::unexpected(hello_busy_error());
//
// Threads: any thread; the hold must be released on the thread that took it.
#pragma once

#include <optional>

#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

class HelloLockHold {
 public:
  // None when another operation holds the lock or it is poisoned.
  [[nodiscard]] static std::optional<HelloLockHold> try_take();
  HelloLockHold(HelloLockHold&& other) noexcept;
  HelloLockHold& operator=(HelloLockHold&&) = delete;
  HelloLockHold(const HelloLockHold&) = delete;
  HelloLockHold& operator=(const HelloLockHold&) = delete;
  ~HelloLockHold();

 private:
  explicit HelloLockHold(int exceptions_at_start) : exceptions_(exceptions_at_start) {}
  bool owns_ = true;
  int exceptions_;
};

// {hello_busy, "Finish the current system sign-in prompt first."}
[[nodiscard]] CommandError hello_busy_error();

}  // namespace quillory::desktop
