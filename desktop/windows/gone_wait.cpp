#include "desktop/windows/gone_wait.h"

#include <string>

#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

// Sets the signal when called and, failing that, when dropped: a listener the
// shell throws away unsent means the window is gone as well.
struct GoneSender {
  std::shared_ptr<GoneSignal> signal;
  ~GoneSender() { signal->set(); }
};

}  // namespace

void GoneSignal::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

bool GoneSignal::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return set_; });
}

void window_destroy_and_wait(platform::WindowShell& shell, GoneWaitSlot& slot, std::string_view label,
                             std::chrono::milliseconds timeout) {
  auto signal = std::make_shared<GoneSignal>();
  auto sender = std::make_shared<GoneSender>(signal);
  if (!shell.on_next_event(label, [sender] { sender->signal->set(); })) {
    // No window to listen to: nothing is left to wait for.
    signal->set();
  }
  sender.reset();
  auto destroyed = shell.destroy(label);
  if (!destroyed) {
    log_warn(kLogWindows, "the " + std::string(label) + " window could not be destroyed: " + destroyed.error());
    return;
  }
  if (signal->wait_for(timeout)) return;
  log_warn(kLogWindows, "the " + std::string(label) + " window was not gone " + std::to_string(timeout.count()) +
                            " ms after it was destroyed");
  std::lock_guard lock(slot.mutex);
  slot.receiver = std::move(signal);
}

bool window_gone_wait(GoneWaitSlot& slot, std::chrono::milliseconds timeout) {
  std::shared_ptr<GoneSignal> receiver;
  {
    std::lock_guard lock(slot.mutex);
    receiver = std::move(slot.receiver);
    slot.receiver.reset();
  }
  if (!receiver || receiver->wait_for(timeout)) return true;
  std::lock_guard lock(slot.mutex);
  slot.receiver = std::move(receiver);
  return false;
}

}  // namespace quillory::desktop
