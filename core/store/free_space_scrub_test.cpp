// The scrub leaves no byte of a removed row in the database file, without
// copying the database into memory: the old bytes that page rebuilds leave in
// a page's unused middle are found and zeroed in place.
#include "core/store/free_space_scrub.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "core/store/old_bytes_test_support.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

class FreeSpaceScrubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts) << ts.error().display();
    ts_.emplace(std::move(*ts));
  }

  const Store& store() { return ts_->store(); }

  void run(const std::string& sql, Params params = {}) {
    auto r = store_write(store(), [&](Connection& c) { return core_result(execute(c, sql, params)); });
    ASSERT_TRUE(r) << sql << ": " << r.error().display();
  }

  std::vector<std::string> on_disk(const std::vector<std::string>& markers) {
    return testing::markers_on_disk(ts_->database_path(), markers);
  }

  void checkpoint() {
    auto r = store_read(store(), [](Connection& c) { return core_result(store_checkpoint_truncate(c)); });
    ASSERT_TRUE(r) << r.error().display();
  }

  std::string integrity() {
    auto r = store_read(store(), [](Connection& c) {
      return core_result(query_row(c, "PRAGMA integrity_check", {}, rows::text0));
    });
    return r ? *r : r.error().display();
  }

  std::optional<TestStore> ts_;
};

TEST_F(FreeSpaceScrubTest, NoRemovedRowStaysOnDiskAndNoneComesBack) {
  const auto markers = testing::leave_old_bytes(store());
  // secure_delete alone leaves some: the case the scrub is for.
  ASSERT_FALSE(on_disk(markers).empty());

  ASSERT_TRUE(store_optimize_and_checkpoint(store()));
  EXPECT_EQ(on_disk(markers), std::vector<std::string>{});
  EXPECT_EQ(integrity(), "ok");

  // Pages the connection had read before the scrub are not written back with
  // their old bytes: more writes over the same pages, carried into the file.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> letter('a', 'z');
  for (int i = 1; i <= 200; i += 2) {
    std::string body(static_cast<std::size_t>(300 + (i % 7) * 150), ' ');
    for (char& ch : body) ch = static_cast<char>(letter(rng));
    run("UPDATE old_bytes SET body = ?2 WHERE id = ?1", {i, body});
  }
  checkpoint();
  EXPECT_EQ(on_disk(markers), std::vector<std::string>{});
  EXPECT_EQ(integrity(), "ok");

  // Nothing is left for a second pass to write.
  auto again = store_read(store(), [](Connection& c) { return store_zero_free_space(c); });
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_GT(again->pages_read, 0);
}

// The scrub's memory does not follow the size of the database: a copy of the
// whole file in memory (as a rewrite through temporary storage in memory
// makes) would pass a quarter of it.
TEST_F(FreeSpaceScrubTest, MemoryStaysFarBelowTheDatabaseSize) {
  testing::leave_old_bytes(store(), 1500, 0);
  const auto file_bytes = static_cast<std::int64_t>(std::filesystem::file_size(ts_->database_path()));
  ASSERT_GT(file_bytes, 1'000'000);
  const std::int64_t before = sqlite3_memory_used();
  sqlite3_memory_highwater(1);
  ASSERT_TRUE(store_optimize_and_checkpoint(store()));
  EXPECT_LT(sqlite3_memory_highwater(0) - before, file_bytes / 4) << "database of " << file_bytes << " bytes";
}

TEST_F(FreeSpaceScrubTest, TheLogMustBeEmpty) {
  run("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
  auto r = store_read(store(), [](Connection& c) { return store_zero_free_space(c); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::busy);
  checkpoint();
  auto done = store_read(store(), [](Connection& c) { return store_zero_free_space(c); });
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_GT(done->pages_read, 0);
}

}  // namespace
}  // namespace quillory
