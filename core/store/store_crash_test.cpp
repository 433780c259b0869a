// The store after things go wrong: an exception inside a body, a transaction
// left open, a second process holding the database, a COMMIT that fails. In
// every case no work of the failed operation survives and the next operation
// finds the connection clean.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/store/store.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

class StoreCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts) << ts.error().display();
    ts_.emplace(std::move(*ts));
  }
  const Store& store() { return ts_->store(); }

  std::int64_t settings_rows() {
    auto n = store_read(store(), [](Connection& c) -> Result<std::int64_t> {
      if (!c.in_autocommit()) return fail(CoreError::internal());
      return core_result(query_row(c, "SELECT count(*) FROM settings WHERE key <> 'device_id'", {}, rows::i64_0));
    });
    EXPECT_TRUE(n) << (n ? "" : n.error().display());
    return n ? *n : -1;
  }

  std::optional<TestStore> ts_;
};

Status insert_setting(Connection& c, const char* key) {
  auto r = execute(c, "INSERT INTO settings (key, json) VALUES (?1, '1')", {key});
  if (!r) return fail(core_error_from_sqlite(r.error()));
  return {};
}

TEST_F(StoreCrashTest, ExceptionInAWriteBodyLeavesNothingBehind) {
  EXPECT_THROW((void)store_write(store(),
                                 [](Connection& c) -> Status {
                                   QUILLORY_TRY(insert_setting(c, "lost"));
                                   throw std::runtime_error("bug in a body");
                                 }),
               std::runtime_error);
  // The next holder rolls the open transaction back before anything runs.
  EXPECT_EQ(settings_rows(), 0);
  // And writes work again.
  ASSERT_TRUE(store_write(store(), [](Connection& c) { return insert_setting(c, "kept"); }));
  EXPECT_EQ(settings_rows(), 1);
}

TEST_F(StoreCrashTest, ExceptionInAReadBodyDoesNotBlockTheNextWrite) {
  EXPECT_THROW((void)store_read(store(), [](Connection&) -> Status { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_TRUE(store_write(store(), [](Connection& c) { return insert_setting(c, "a"); }));
}

TEST_F(StoreCrashTest, AWaitingThreadTakesOverCleanlyFromAFailedHolder) {
  std::promise<void> inside;
  std::promise<void> go;
  std::thread failing([&] {
    try {
      (void)store_write(store(), [&](Connection& c) -> Status {
        QUILLORY_TRY(insert_setting(c, "lost"));
        inside.set_value();
        go.get_future().wait();
        throw std::runtime_error("bug in a body");
      });
    } catch (const std::runtime_error&) {
    }
  });
  inside.get_future().wait();
  auto waiter = std::async(std::launch::async, [&] { return settings_rows(); });
  // Give the waiter time to block on the lock before the holder fails.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  go.set_value();
  failing.join();
  EXPECT_EQ(waiter.get(), 0);
}

TEST_F(StoreCrashTest, ATransactionLeftOpenByAGuardHolderIsRolledBack) {
  {
    auto guard = store_lock_connection(store());
    ASSERT_TRUE(guard);
    ASSERT_TRUE((*guard)->begin_immediate());
    ASSERT_TRUE(insert_setting(guard->connection(), "lost"));
  }  // dropped without COMMIT
  EXPECT_EQ(settings_rows(), 0);
}

TEST_F(StoreCrashTest, AnotherWriterPastTheTimeoutMakesTheWriteBusyWithoutRetry) {
  // A short wait keeps the test quick; the rule is the same at 5000 ms.
  ASSERT_TRUE(store_read(store(), [](Connection& c) { return core_result(c.execute_batch("PRAGMA busy_timeout = 50")); }));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(store().database_path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO settings VALUES ('other', '1');", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);

  std::atomic<int> runs{0};
  auto r = store_write(store(), [&](Connection& c) {
    ++runs;
    return insert_setting(c, "mine");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::busy);
  EXPECT_EQ(r.error().user_message(), "Quillory is busy with your notes. Try that again in a moment.");
  EXPECT_EQ(runs.load(), 0);

  // Reads still see the last committed state meanwhile (WAL).
  EXPECT_EQ(settings_rows(), 0);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(store_write(store(), [](Connection& c) { return insert_setting(c, "mine"); }));
  EXPECT_EQ(settings_rows(), 2);
}

TEST_F(StoreCrashTest, AFailedCommitDropsTheValueAndTheChanges) {
  // A deferred foreign key is only checked at COMMIT, which then fails.
  ASSERT_TRUE(store_write(store(), [](Connection& c) {
    return core_result(c.execute_batch(
        "CREATE TABLE parent(id TEXT PRIMARY KEY);"
        "CREATE TABLE child(id TEXT, parent_id TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"));
  }));
  auto r = store_write(store(), [](Connection& c) -> Result<int> {
    QUILLORY_TRY(insert_setting(c, "lost"));
    auto orphan = execute(c, "INSERT INTO child VALUES ('c', 'missing')", {});
    if (!orphan) return fail(core_error_from_sqlite(orphan.error()));
    return 42;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::db);
  ASSERT_TRUE(r.error().sqlite());
  EXPECT_EQ(r.error().sqlite()->primary_code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(settings_rows(), 0);
}

}  // namespace
}  // namespace quillory
