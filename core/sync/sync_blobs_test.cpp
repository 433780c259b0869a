// Picture bookkeeping of synced stacks against a migrated store: which
// pictures still count as referenced, removal requests per synced stack, and
// the pictures this PC waits for.
#include "core/sync/sync_blobs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

// Looks like a list element but would end the statement if spliced into SQL.
const std::string kHostileId = "x')); DROP TABLE sync_blob; --";

class SyncBlobsTest : public SyncStateTest {
 protected:
  std::int64_t take_off(const std::string& stack_id, const std::string& hash) {
    auto v = value("SELECT take_off FROM sync_blob WHERE stack_id = ?1 AND sha256 = ?2", {stack_id, hash});
    return v.as_int() != nullptr ? *v.as_int() : -1;  // -1: no row
  }
  void expect(const std::string& hash) {
    exec("INSERT INTO sync_expected (sha256, since) VALUES (?1, ?2)", {hash, time_format_stamp(time_now_ms())});
  }
  bool expected(const std::string& hash) {
    return count("SELECT count(*) FROM sync_expected WHERE sha256 = ?1", {hash}) == 1;
  }
};

TEST_F(SyncBlobsTest, ReferencedMeansListedByAnyBodyTrashedAndArchivedIncluded) {
  const std::string a = hash_of('a'), b = hash_of('b'), c = hash_of('c'), d = hash_of('d'), e = hash_of('e');
  note_in("live", "S", "[\"" + a + "\",5,null]");
  note_in("trashed", "S", "[\"" + b + "\"]");
  note_in("archived", "S", "[\"" + c + "\"]");
  note_in("damaged", "S", "[\"" + d + "\"");  // not valid JSON: lists nothing, fails nothing
  note_in("sealed", "S");                      // no body at all
  exec("UPDATE notes SET deleted_at = modified_at WHERE id = 'trashed'");
  exec("UPDATE notes SET archived_at = modified_at WHERE id = 'archived'");

  const std::vector<std::string> asked = {a, b, c, d, e, a, "5", kHostileId};
  auto got = store_read(store(), [&](Connection& conn) { return attachments_still_referenced(conn, asked); });
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(*got, (std::set<std::string>{a, b, c}));
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_schema WHERE name = 'sync_blob'"), 1);
}

TEST_F(SyncBlobsTest, TakeOffCountsInEverySyncedStackOnlyForPictureIds) {
  stack("drive", "drive");
  stack("onedrive", "onedrive");
  stack("off", "off");  // like "S", which the fixture made
  const std::string gone = hash_of('a'), kept = hash_of('b'), upper = hash_of('F');
  note_in("keeps", "drive", "[\"" + kept + "\"]");
  exec("INSERT INTO sync_blob (stack_id, sha256, take_off) VALUES ('drive', ?1, 0), ('onedrive', ?1, 3)", {kept});

  // `gone` twice: two requests. Referenced or not makes no difference here;
  // the stack's pass decides.
  const std::vector<std::string> ids = {gone, kept, "abc", upper, gone, std::string(63, 'a'), kHostileId};
  ASSERT_TRUE(in_write([&](Connection& c) { return sync_blobs_mark_take_off(c, ids); }));

  EXPECT_EQ(take_off("drive", gone), 2);
  EXPECT_EQ(take_off("onedrive", gone), 2);
  EXPECT_EQ(take_off("drive", kept), 1);
  EXPECT_EQ(take_off("onedrive", kept), 4);
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob WHERE sha256 = ?1", {upper}), 0);  // not lower-case hex
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob WHERE stack_id IN ('off', 'S')"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob WHERE length(sha256) <> 64"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob"), 4);
}

// One stack's removal requests count only pictures no body needs any more: a
// picture still in use keeps its row as it was, so the stack's pass neither
// drops the row nor, listing the folder again, uploads the picture anew.
TEST_F(SyncBlobsTest, TakeOffInOneStackSkipsPicturesStillInUse) {
  stack("D", "drive");
  const std::string used = hash_of('a'), gone = hash_of('b'), again = hash_of('c'), upper = hash_of('F');
  note_in("keeps", "S", "[\"" + used + "\"]");  // in another stack, trashed or not: still a reference
  exec("UPDATE notes SET deleted_at = modified_at WHERE id = 'keeps'");
  exec("INSERT INTO sync_blob (stack_id, sha256, take_off) VALUES ('D', ?1, 0), ('D', ?2, 2)", {used, again});

  const std::vector<std::string> ids = {used, gone, again, gone, upper, std::string(63, 'a'), kHostileId};
  ASSERT_TRUE(in_write([&](Connection& c) { return sync_blob_mark_take_off_one(c, "D", ids); }));
  EXPECT_EQ(take_off("D", used), 0);
  EXPECT_EQ(take_off("D", gone), 2);
  EXPECT_EQ(take_off("D", again), 3);
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob WHERE stack_id <> 'D'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob"), 3);
}

TEST_F(SyncBlobsTest, TakeOffStopsWaitingOnlyForPicturesNoBodyReferences) {
  stack("D", "drive");
  const std::string unreferenced = hash_of('a'), referenced = hash_of('b'), not_asked = hash_of('c');
  note_in("other", "D", "[\"" + referenced + "\"]");
  expect(unreferenced);
  expect(referenced);
  expect(not_asked);

  const std::vector<std::string> ids = {unreferenced, referenced};
  ASSERT_TRUE(in_write([&](Connection& c) { return sync_blobs_mark_take_off(c, ids); }));
  EXPECT_FALSE(expected(unreferenced));
  EXPECT_TRUE(expected(referenced));
  EXPECT_TRUE(expected(not_asked));
}

TEST_F(SyncBlobsTest, ExpectedHasAnswersWhetherAnyIdIsAwaited) {
  const std::string awaited = hash_of('a'), other = hash_of('b');
  expect(awaited);
  struct Case {
    std::vector<std::string> ids;
    bool has;
  };
  const Case cases[] = {
      {{}, false},
      {{other}, false},
      {{awaited}, true},
      {{other, awaited}, true},
      {{"' OR 1=1 --"}, false},
  };
  for (const auto& c : cases) {
    auto got = store_read(store(), [&](Connection& conn) { return sync_expected_has(conn, c.ids); });
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, c.has) << ::testing::PrintToString(c.ids);
  }
}

TEST_F(SyncBlobsTest, EmptyListsRunNoStatement) {
  stack("D", "drive");
  const std::vector<std::string> none;
  const int run = statements_run([&](Connection& c) {
    EXPECT_TRUE(attachments_still_referenced(c, none));
    EXPECT_TRUE(sync_blobs_mark_take_off(c, none));
    EXPECT_TRUE(sync_blob_mark_take_off_one(c, "D", none));
    EXPECT_TRUE(sync_expected_has(c, none));
  });
  EXPECT_EQ(run, 0);
  // The count does see statements: with one id the statement runs.
  const std::vector<std::string> one = {hash_of('a')};
  EXPECT_EQ(statements_run([&](Connection& c) { EXPECT_TRUE(sync_expected_has(c, one)); }), 1);
}

TEST_F(SyncBlobsTest, DatabaseFailuresAreAnsweredNotSwallowed) {
  stack("D", "drive");
  exec("DROP TABLE sync_expected");
  const std::vector<std::string> ids = {hash_of('a')};
  auto marked = in_write([&](Connection& c) { return sync_blobs_mark_take_off(c, ids); });
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().code(), ErrorCode::db);
  // The caller's transaction rolls back, so the request counted first is gone too.
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob"), 0);
  auto has = store_read(store(), [&](Connection& c) { return sync_expected_has(c, ids); });
  ASSERT_FALSE(has);
  EXPECT_EQ(has.error().code(), ErrorCode::db);
}

}  // namespace
}  // namespace quillory::testing
