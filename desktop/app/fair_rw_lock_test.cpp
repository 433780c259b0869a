#include "desktop/app/fair_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;

TEST(FairRwLock, ReadersShareAndAWriterIsAlone) {
  FairRwLock lock;
  auto r1 = lock.read();
  auto r2 = lock.read();  // a second reader enters while the first holds
  EXPECT_FALSE(lock.try_write().has_value());
  r1.release();
  r2.release();
  auto w = lock.try_write();
  ASSERT_TRUE(w.has_value());
  std::atomic<bool> read_in{false};
  std::thread reader([&] {
    auto r = lock.read();
    read_in = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(read_in.load());
  w->release();
  reader.join();
  EXPECT_TRUE(read_in.load());
}

TEST(FairRwLock, AWriteGuardMayBeReleasedOnAnotherThread) {
  FairRwLock lock;
  auto w = lock.write();
  std::thread([g = std::move(w)]() mutable { g.release(); }).join();
  auto r = lock.read();  // would wait forever if the release had not counted
  SUCCEED();
}

// Readers keep arriving, each overlapping the next, so the lock is never free
// of readers; a writer that queues among them still gets in, and readers that
// came after it wait for it.
TEST(FairRwLock, AWriterGetsInUnderAStreamOfReaders) {
  FairRwLock lock;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 6; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        auto r = lock.read();
        ++reads;
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  std::this_thread::sleep_for(20ms);
  const auto started = std::chrono::steady_clock::now();
  std::atomic<bool> written{false};
  std::thread writer([&] {
    auto w = lock.write();
    written = true;
  });
  writer.join();
  const auto waited = std::chrono::steady_clock::now() - started;
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_TRUE(written.load());
  EXPECT_GT(reads.load(), 0);
  EXPECT_LT(waited, 1s);  // one reader's hold, not the whole stream
}

}  // namespace
}  // namespace quillory::desktop
