// FairRwLock: a read-write lock that serves waiters first come, first served.
//
//   FairRwLock lock;
//   { auto r = lock.read(); ... }          // shared with other readers
//   auto w = lock.write();                  // alone; may be released on another thread
//   std::thread([w = std::move(w)]() mutable { w.release(); }).join();
//
// Each caller draws a ticket and enters in ticket order: consecutive readers
// enter together, a writer enters alone once the readers before it have left,
// and readers that arrive after a waiting writer queue behind it, so a stream
// of readers never starves a writer. Guards are movable and may be released on
// any thread (the lock's mutex is held only inside its own calls).
//
// Threads: any thread may take and release. Not recursive: a thread that
// holds a guard and asks again waits for itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace quillory::desktop {

class FairRwLock {
 public:
  class ReadGuard;
  class WriteGuard;

  FairRwLock() = default;
  FairRwLock(const FairRwLock&) = delete;
  FairRwLock& operator=(const FairRwLock&) = delete;

  [[nodiscard]] ReadGuard read();
  [[nodiscard]] WriteGuard write();
  // The write side without waiting; none when anyone holds or waits.
  [[nodiscard]] std::optional<WriteGuard> try_write();

 private:
  void release_read();
  void release_write();

  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  std::uint64_t readers_ = 0;
  bool writer_ = false;
};

class FairRwLock::ReadGuard {
 public:
  ReadGuard(ReadGuard&& o) noexcept : lock_(o.lock_) { o.lock_ = nullptr; }
  ReadGuard& operator=(ReadGuard&&) = delete;
  ReadGuard(const ReadGuard&) = delete;
  ~ReadGuard() { release(); }
  void release() {
    if (lock_ != nullptr) std::exchange(lock_, nullptr)->release_read();
  }

 private:
  friend class FairRwLock;
  explicit ReadGuard(FairRwLock* l) : lock_(l) {}
  FairRwLock* lock_;
};

class FairRwLock::WriteGuard {
 public:
  WriteGuard(WriteGuard&& o) noexcept : lock_(o.lock_) { o.lock_ = nullptr; }
  WriteGuard& operator=(WriteGuard&&) = delete;
  WriteGuard(const WriteGuard&) = delete;
  ~WriteGuard() { release(); }
  void release() {
    if (lock_ != nullptr) std::exchange(lock_, nullptr)->release_write();
  }

 private:
  friend class FairRwLock;
  explicit WriteGuard(FairRwLock* l) : lock_(l) {}
  FairRwLock* lock_;
};

}  // namespace quillory::desktop
