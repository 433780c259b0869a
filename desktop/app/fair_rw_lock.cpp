/*
 * Keeps all state under one mutex and admits a waiter when serving_ reaches its ticket and the
 * holders allow it.
 */
#include "desktop/app/fair_rw_lock.h"

namespace quillory::desktop {

FairRwLock::ReadGuard FairRwLock::read() {
  std::unique_lock lock(m_);
  const std::uint64_t ticket = next_ticket_++;
  cv_.wait(lock, [&] { return serving_ == ticket && !writer_; });
  ++readers_;
  ++serving_;  // the next ticket may be another reader that joins at once
  cv_.notify_all();
  return ReadGuard(this);
}

FairRwLock::WriteGuard FairRwLock::write() {
  std::unique_lock lock(m_);
  const std::uint64_t ticket = next_ticket_++;
  // With tickets 0 (reader), 1 (writer) and 2 (reader), serving_ stays at 1 until reader 0 leaves,
  // so reader 2 waits too.
  cv_.wait(lock, [&] { return serving_ == ticket && !writer_ && readers_ == 0; });
  writer_ = true;
  ++serving_;  // later tickets still wait for writer_ to clear
  return WriteGuard(this);
}

std::optional<FairRwLock::WriteGuard> FairRwLock::try_write() {
  std::lock_guard lock(m_);
  // Equal counters mean an empty queue; both advance below so they stay equal.
  if (serving_ != next_ticket_ || writer_ || readers_ != 0) return std::nullopt;
  ++next_ticket_;
  ++serving_;
  writer_ = true;
  return WriteGuard(this);
}

void FairRwLock::release_read() {
  std::lock_guard lock(m_);
  --readers_;
  cv_.notify_all();
}

void FairRwLock::release_write() {
  std::lock_guard lock(m_);
  writer_ = false;
  cv_.notify_all();
}

}  // namespace quillory::desktop
