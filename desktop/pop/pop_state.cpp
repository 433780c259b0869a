/*
 * Hands a Pop window's text from the page's answer to the thread waiting for it, and empties the
 * slot of a kept capture. An answer passes pop_handoff_deliver's window and id checks, then wakes
 * wait_for through the channel. Captures that go no further are wiped by their destructor.
 */
#include "desktop/pop/pop_state.h"

#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

PopCapture::PopCapture(std::string h, std::optional<std::string> s, bool v)
    : html(std::move(h)), stack_id(std::move(s)), vault(v) {}

PopCapture::PopCapture(PopCapture&& other) noexcept
    : html(std::move(other.html)), stack_id(std::move(other.stack_id)), vault(other.vault) {
  // A short text moves by copy and leaves its bytes behind.
  wipe_string(other.html);
}

PopCapture& PopCapture::operator=(PopCapture&& other) noexcept {
  if (this != &other) {
    // Wiped before the assignment, which may free the old buffer with its text still in it.
    wipe_string(html);
    html = std::move(other.html);
    wipe_string(other.html);
    stack_id = std::move(other.stack_id);
    vault = other.vault;
  }
  return *this;
}

PopCapture::~PopCapture() { wipe_string(html); }

void HandoffChannel::send(PopCapture capture) {
  {
    std::lock_guard lock(mutex_);
    if (dropped_) return;
    value_.emplace(std::move(capture));
  }
  cv_.notify_all();
}

void HandoffChannel::drop() {
  {
    std::lock_guard lock(mutex_);
    dropped_ = true;
    value_.reset();
  }
  cv_.notify_all();
}

std::optional<PopCapture> HandoffChannel::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // An answer sent before the wait began satisfies the predicate at once, so no wake-up is lost.
  cv_.wait_for(lock, timeout, [this] { return value_.has_value() || dropped_; });
  auto out = std::move(value_);
  // A moved-from optional still counts as holding a value until it is reset.
  value_.reset();
  dropped_ = true;  // a late answer after this is dropped
  return out;
}

void pop_capture_clear(PopState& state) {
  std::lock_guard lock(state.capture_mutex);
  state.kept.reset();
}

std::optional<PopCapture> pop_capture_take(PopState& state) {
  std::lock_guard lock(state.capture_mutex);
  auto out = std::move(state.kept);
  state.kept.reset();
  return out;
}

void pop_handoff_deliver(PopState& state, std::string_view calling_window, std::uint64_t id, PopCapture capture) {
  if (calling_window != state.label) return;
  std::shared_ptr<HandoffChannel> channel;
  {
    std::lock_guard lock(state.handoff_mutex);
    if (!state.handoff_waiter || state.handoff_waiter->first != id) return;
    // The copied pointer keeps the channel alive once the lock is released, so send runs without
    // handoff_mutex held.
    channel = state.handoff_waiter->second;
  }
  channel->send(std::move(capture));
}

}  // namespace quillory::desktop
