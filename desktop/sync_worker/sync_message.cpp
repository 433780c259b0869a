/*
 * Passes messages from senders to the receiver in the order sent, through one queue under a mutex.
 * Closing refuses later sends, but what is already queued is still handed out before the channel
 * reports itself disconnected.
 */
#include "desktop/sync_worker/sync_message.h"

namespace quillory::desktop {

bool SyncChannel::send(SyncMessage m) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(m);
  }
  ready_.notify_one();
  return true;
}

void SyncChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

Received SyncChannel::try_recv() {
  std::lock_guard lock(mutex_);
  if (!queue_.empty()) {
    Received r{RecvStatus::message, queue_.front()};
    queue_.pop_front();
    return r;
  }
  return {closed_ ? RecvStatus::disconnected : RecvStatus::timeout, {}};
}

Received SyncChannel::recv_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  // Tested under the lock before and after each wait, so an earlier send is not missed and a
  // spurious wake-up does not end the wait.
  const auto arrived = [&] { return !queue_.empty() || closed_; };
  if (deadline) {
    ready_.wait_until(lock, *deadline, arrived);
  } else {
    ready_.wait(lock, arrived);
  }
  if (!queue_.empty()) {
    Received r{RecvStatus::message, queue_.front()};
    queue_.pop_front();
    return r;
  }
  return {closed_ ? RecvStatus::disconnected : RecvStatus::timeout, {}};
}

}  // namespace quillory::desktop
