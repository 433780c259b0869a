// Store: the read and write paths, the stack locks and the scrub.
#include "core/store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "core/json/store_enums.h"
#include "core/store/free_space_scrub.h"
#include "core/store/old_bytes_test_support.h"
#include "core/store/row_queries.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

// Each test opens a database of its own in SetUp. ts_ is optional because the fixture is built
// before that open, which can fail; every later access relies on SetUp having filled it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts) << ts.error().display();
    ts_.emplace(std::move(*ts));
  }
  const Store& store() { return ts_->store(); }

  // A failed read is recorded as a test failure and answered as -1, a number no count(*) gives, so
  // the caller's comparison fails as well instead of matching an expected 0.
  std::int64_t count(const char* sql) {
    auto n = store_read(store(), [&](Connection& c) { return core_result(query_row(c, sql, {}, rows::i64_0)); });
    EXPECT_TRUE(n);
    return n ? *n : -1;
  }

  std::optional<TestStore> ts_;
};

// Used inside write bodies: the SQLite error becomes a core error, so QUILLORY_TRY can pass it out
// of the body and the transaction ends in a rollback.
Status put_setting(Connection& c, std::string_view key, std::string_view json) {
  auto r = execute(c, "INSERT INTO settings (key, json) VALUES (?1, ?2)", {key, json});
  if (!r) return fail(core_error_from_sqlite(r.error()));
  return {};
}

TEST_F(StoreTest, ReadRunsInAutocommitAndWriteInsideOneTransaction) {
  auto read = store_read(store(), [](Connection& c) -> Result<bool> { return c.in_autocommit(); });
  ASSERT_TRUE(read);
  EXPECT_TRUE(*read);

  auto written = store_write(store(), [](Connection& c) -> Result<int> {
    // SQLite leaves autocommit mode between BEGIN and COMMIT. If the flag were still on here, no
    // transaction would be open, and the error makes the write fail visibly.
    if (c.in_autocommit()) return fail(CoreError::internal());
    QUILLORY_TRY(put_setting(c, "a", "1"));
    return 7;
  });
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(*written, 7);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'a'"), 1);
}

TEST_F(StoreTest, BodyErrorRollsBackAndIsAnsweredUnchanged) {
  auto r = store_write(store(), [](Connection& c) -> Status {
    // The insert has to succeed before the body fails. Otherwise the count of 0 below would only
    // show that nothing was written, not that a written row was undone.
    QUILLORY_TRY(put_setting(c, "a", "1"));
    return fail(CoreError::invalid_input("a stack needs a name"));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(r.error().detail(), "a stack needs a name");
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'a'"), 0);
}

TEST_F(StoreTest, StackLocksAreOnePerIdAndExclusive) {
  auto a1 = store_stack_lock(store(), "A");
  auto a2 = store_stack_lock(store(), "A");
  auto b = store_stack_lock(store(), "B");
  // The pointers themselves are compared: two requests for one id must share a lock object, since
  // two separate objects would exclude nobody.
  EXPECT_EQ(a1.get(), a2.get());
  EXPECT_NE(a1.get(), b.get());

  a1->lock();
  // The attempt comes from the thread that already holds the lock and must still fail, so the lock
  // cannot be a recursive one.
  EXPECT_FALSE(a2->try_lock());
  EXPECT_TRUE(b->try_lock());
  b->unlock();
  // Released from another thread, as a holder on the blocking pool may.
  std::thread([&] { a1->unlock(); }).join();
  EXPECT_TRUE(a2->try_lock());
  a2->unlock();
}

TEST_F(StoreTest, ReleasingTheCacheFreesItsPagesAndNeverWaitsOnAHolder) {
  // Enough rows to fill a few hundred pages of the cache.
  ASSERT_TRUE(store_write(store(), [](Connection& c) -> Status {
    for (int i = 0; i < 2000; ++i) {
      // Each value is 400 letters and two quotes, 402 characters in all, so it is a valid JSON
      // string and passes the length(json) > 400 filter. The 2000 values come to 804,000 bytes,
      // well above the 512,000 the test asks of the cache.
      QUILLORY_TRY(put_setting(c, "cache-" + std::to_string(i), "\"" + std::string(400, 'x') + "\""));
    }
    return {};
  }));
  auto cache_used = [&] {
    return *store_read(store(), [](Connection& c) -> Result<int> {
      int used = 0;
      int high = 0;
      // SQLite reports the bytes held by this connection's page cache, so the figure has to be
      // taken on the store's own connection and not on a second one.
      sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &high, 0);
      return used;
    });
  };
  // Testing length(json) makes the query read the values themselves. A count over keys alone could
  // be answered without loading the pages that hold them.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key LIKE 'cache-%' AND length(json) > 400"), 2000);
  const int filled = cache_used();
  ASSERT_GT(filled, 500 * 1024);

  {
    auto held = store_lock_connection(store());
    ASSERT_TRUE(held);
    // Starts as true, so the false expected below can only come from the call.
    bool released = true;
    // The release runs on another thread while this one keeps the connection. A release that
    // waited for the holder would never return, and join would hang.
    std::thread([&] { released = store_release_cache(store()); }).join();
    EXPECT_FALSE(released);
  }
  // The hold ended with the block above, so the connection is free for this read. The refused
  // release must have left the cache as full as before.
  EXPECT_GE(cache_used(), filled);

  EXPECT_TRUE(store_release_cache(store()));
  EXPECT_LT(cache_used(), filled / 10);
  // The store reads on, filling the cache again from the file.
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key LIKE 'cache-%' AND length(json) > 400"), 2000);
}

TEST_F(StoreTest, ScrubEmptiesTheWriteAheadLog) {
  ASSERT_TRUE(store_write(store(), [](Connection& c) { return put_setting(c, "a", "1"); }));
  const auto wal = std::filesystem::path(store().database_path().string() + "-wal");
  // The log must hold something first, or the size of 0 after the scrub would prove nothing.
  ASSERT_GT(std::filesystem::file_size(wal), 0u);
  auto r = store_optimize_and_checkpoint(store());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(std::filesystem::file_size(wal), 0u);
}

TEST_F(StoreTest, ScrubAgainstABusyReaderAnswersBusyAndRestoresTheTimeout) {
  ASSERT_TRUE(store_write(store(), [](Connection& c) { return put_setting(c, "a", "1"); }));
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(store().database_path().c_str(), &reader), SQLITE_OK);
  // BEGIN alone takes no snapshot; the SELECT starts the read, and the open transaction keeps it.
  // While it lasts, a checkpoint cannot truncate the log.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM settings;", nullptr, nullptr, nullptr), SQLITE_OK);

  const auto start = std::chrono::steady_clock::now();
  auto r = store_optimize_and_checkpoint(store());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::busy);
  // Three attempts have two pauses between them, so 2 x 20 ms gives the lower bound of 40 ms. No
  // upper bound is checked, as a loaded machine may take longer.
  EXPECT_GE(took, std::chrono::milliseconds(40));  // three attempts, 20 ms apart
  EXPECT_EQ(count("PRAGMA busy_timeout"), 5000);

  // Ending the transaction releases the snapshot, and the same call that was busy then succeeds.
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_TRUE(store_optimize_and_checkpoint(store()));
}

Result<bool> rewrite_pending(const Store& store) {
  return store_read(store, [](Connection& c) { return store_rewrite_pending(c); });
}

TEST_F(StoreTest, ALockScrubZeroesUnusedSpaceOnlyWhenARemovalIsMarked) {
  struct Case {
    const char* what;
    PageRewrite rewrite;
    bool marked;
    bool zeroes;
  };
  // With when_pending the mark decides whether old bytes are zeroed; with always they go either
  // way. The four cases cover both settings with and without a mark.
  for (const Case c : {Case{"a lock, nothing marked", PageRewrite::when_pending, false, false},
                       Case{"a lock after a removal", PageRewrite::when_pending, true, true},
                       Case{"after secret work, nothing marked", PageRewrite::always, false, true},
                       Case{"after secret work, marked", PageRewrite::always, true, true}}) {
    const std::string what = c.what;
    // The store is shared by all four cases, so each lays down old bytes of its own and does not
    // depend on what the case before it left.
    const auto markers = testing::leave_old_bytes(store());
    if (c.marked) {
      ASSERT_TRUE(store_write(store(), [](Connection& conn) { return store_mark_rewrite_pending(conn); }));
    }
    // The markers must be found on disk before the scrub, or finding none afterwards would say
    // nothing about it.
    ASSERT_FALSE(testing::markers_on_disk(store().database_path(), markers).empty()) << what;
    auto r = store_optimize_and_checkpoint(store(), c.rewrite);
    ASSERT_TRUE(r) << what << " " << r.error().display();
    EXPECT_EQ(testing::markers_on_disk(store().database_path(), markers).empty(), c.zeroes) << what;
    // No mark may remain in any case, including the one where always did the work; a leftover mark
    // would make the next lock repeat the rewrite.
    EXPECT_EQ(rewrite_pending(store()), false) << what;
    // The log is emptied even when no space is zeroed: the checkpoint does not depend on the mark.
    EXPECT_EQ(std::filesystem::file_size(store().database_path().string() + "-wal"), 0u) << what;
  }
}

TEST_F(StoreTest, AMarkedRewriteOutlivesAClosedStore) {
  const auto markers = testing::leave_old_bytes(store());
  ASSERT_TRUE(store_write(store(), [](Connection& c) { return store_mark_rewrite_pending(c); }));
  // A copy of the path is taken before the close, to reopen the same file and to search it for the
  // markers.
  const auto path = ts_->database_path();
  ts_->close();

  auto again = store_open(path);
  ASSERT_TRUE(again) << again.error().display();
  // The new store has only the file to go by, so the mark must have been committed to the database
  // and not kept in memory.
  EXPECT_EQ(rewrite_pending(*again), true);
  ASSERT_FALSE(testing::markers_on_disk(path, markers).empty());
  ASSERT_TRUE(store_optimize_and_checkpoint(*again, PageRewrite::when_pending));
  EXPECT_EQ(rewrite_pending(*again), false);
  EXPECT_EQ(testing::markers_on_disk(path, markers), std::vector<std::string>{});
}

// One statement in a write transaction of its own.
Status write_sql(const Store& store, std::string_view sql, Params params = {}) {
  return store_write(store, [&](Connection& c) -> Status {
    // The number of changed rows is dropped, so a statement that matches no row still counts as a
    // success.
    QUILLORY_TRY(core_result(execute(c, sql, params)));
    return {};
  });
}

// A failed check is answered as its error text, so comparing with "ok" prints the cause. A sound
// database gives the single row "ok"; otherwise the first problem found is returned.
std::string integrity(const Store& store) {
  auto r = store_read(store, [](Connection& c) {
    return core_result(query_row(c, "PRAGMA integrity_check", {}, rows::text0));
  });
  return r ? *r : r.error().display();
}

TEST_F(StoreTest, NoRemovedRowStaysOnDiskAndNoneComesBack) {
  const auto markers = testing::leave_old_bytes(store());
  // secure_delete alone leaves some: the case the scrub is for.
  ASSERT_FALSE(testing::markers_on_disk(store().database_path(), markers).empty());

  ASSERT_TRUE(store_optimize_and_checkpoint(store()));
  EXPECT_EQ(testing::markers_on_disk(store().database_path(), markers), std::vector<std::string>{});
  EXPECT_EQ(integrity(store()), "ok");

  // Pages the connection had read before the scrub are not written back with
  // their old bytes: more writes over the same pages, carried into the file.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> letter('a', 'z');
  for (int i = 1; i <= 200; i += 2) {
    // The odd ids give 100 updates with bodies of 300 to 1200 characters: i = 7 gives 300, i = 1
    // gives 450 and i = 13 gives 1200. The varied lengths move the rows about in their pages.
    std::string body(static_cast<std::size_t>(300 + (i % 7) * 150), ' ');
    for (char& ch : body) ch = static_cast<char>(letter(rng));
    ASSERT_TRUE(write_sql(store(), "UPDATE old_bytes SET body = ?2 WHERE id = ?1", {i, body}));
  }
  ASSERT_TRUE(store_read(store(), [](Connection& c) { return core_result(store_checkpoint_truncate(c)); }));
  EXPECT_EQ(testing::markers_on_disk(store().database_path(), markers), std::vector<std::string>{});
  EXPECT_EQ(integrity(store()), "ok");

  // Nothing is left for a second pass to write.
  auto again = store_read(store(), [](Connection& c) { return store_zero_free_space(c); });
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_GT(again->pages_read, 0);
}

// The scrub's memory does not follow the size of the database: a copy of the
// whole file in memory (as a rewrite through temporary storage in memory
// makes) would pass a quarter of it.
TEST_F(StoreTest, MemoryStaysFarBelowTheDatabaseSize) {
  testing::leave_old_bytes(store(), 1500, 0);
  const auto file_bytes = static_cast<std::int64_t>(std::filesystem::file_size(store().database_path()));
  // With a file above 1,000,000 bytes, the allowed quarter is over 250,000, which leaves room for
  // the scrub's ordinary working memory.
  ASSERT_GT(file_bytes, 1'000'000);
  const std::int64_t before = sqlite3_memory_used();
  // Resets SQLite's peak to the current use, so the later reading minus `before` is the growth
  // during the scrub alone.
  sqlite3_memory_highwater(1);
  ASSERT_TRUE(store_optimize_and_checkpoint(store()));
  EXPECT_LT(sqlite3_memory_highwater(0) - before, file_bytes / 4) << "database of " << file_bytes << " bytes";
}

TEST_F(StoreTest, TheLogMustBeEmpty) {
  ASSERT_TRUE(write_sql(store(), "CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"));
  // The CREATE TABLE is still in the log, which may hold newer pages than the file does, so the
  // pass answers busy until the checkpoint below has emptied it.
  auto r = store_read(store(), [](Connection& c) { return store_zero_free_space(c); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::busy);
  ASSERT_TRUE(store_read(store(), [](Connection& c) { return core_result(store_checkpoint_truncate(c)); }));
  auto done = store_read(store(), [](Connection& c) { return store_zero_free_space(c); });
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_GT(done->pages_read, 0);
}

TEST_F(StoreTest, StacksBySyncComeInStackOrder) {
  ASSERT_TRUE(store_write(store(), [](Connection& c) {
    return core_result(c.execute_batch(
        "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES "
        "('b', 'B', 1, 'drive', 't', 't'), ('a', 'A', 1, 'drive', 't', 't'), ('c', 'C', 0, 'drive', 't', 't'), "
        "('d', 'D', 0, 'onedrive', 't', 't');"));
  }));
  auto ids = store_read(store(), [](Connection& c) { return stacks_ids_by_sync(c, StackSync::drive); });
  ASSERT_TRUE(ids);
  // c has the lowest sort; a and b tie at 1 and come by id, although b was inserted first. d syncs
  // elsewhere and is left out.
  EXPECT_EQ(*ids, (std::vector<std::string>{"c", "a", "b"}));
  auto top = store_read(store(), [](Connection& c) { return stacks_max_sort(c); });
  EXPECT_EQ(*top, 1.0);
  auto flag = store_read(store(), [](Connection& c) {
    return core_result(query_row_text_and_flag(c, "SELECT id, archived_at IS NOT NULL FROM stacks WHERE id = ?1",
                                               {"d"}));
  });
  ASSERT_TRUE(flag);
  EXPECT_EQ(*flag, std::pair(std::string("d"), false));
}

// The write-ahead log goes with the last connection to the database, so it
// shows whether the close really happened.
TEST(StoreClose, ClosesCleanlyOrAnswersBusyWhileAStatementIsOut) {
  auto clean = TestStore::open();
  ASSERT_TRUE(clean) << clean.error().display();
  const std::string clean_wal = clean->database_path().string() + "-wal";
  // The log must exist before the close, or its absence afterwards would show nothing.
  ASSERT_TRUE(std::filesystem::exists(clean_wal));
  EXPECT_TRUE(store_close(std::move(clean->store())));
  EXPECT_FALSE(std::filesystem::exists(clean_wal));

  auto held = TestStore::open();
  ASSERT_TRUE(held) << held.error().display();
  const std::string held_wal = held->database_path().string() + "-wal";
  // Held in an optional so that the statement can be destroyed at a chosen point, by reset, while
  // the test goes on.
  std::optional<Result<Statement>> out =
      store_read(held->store(), [](Connection& c) { return core_result(c.prepare_cached("SELECT 1")); });
  ASSERT_TRUE(*out);
  auto closed = store_close(std::move(held->store()));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code(), ErrorCode::busy);
  EXPECT_TRUE(std::filesystem::exists(held_wal)) << "open while the statement is out";
  // Destroying the last statement lets the close that was answered busy finish by itself; no
  // second store_close is needed.
  out.reset();
  EXPECT_FALSE(std::filesystem::exists(held_wal)) << "closed once the statement went";
}

}  // namespace
}  // namespace quillory
