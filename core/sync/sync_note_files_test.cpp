// A note's own-file records in sync_note, against a migrated store.
#include "core/sync/sync_note_files.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

using namespace std::chrono_literals;

// Both helpers wrap the functions under test in a transaction, which those functions expect from
// their caller: get runs inside store_read, set inside in_write. Stored values are checked through
// the fixture's file_ref(), which reads the raw column and so doesn't depend on the record parser.
class SyncNoteFilesTest : public SyncStateTest {
 protected:
  Result<std::optional<OwnFile>> get(const std::string& stack_id, const std::string& note_id) {
    return store_read(store(), [&](Connection& c) { return sync_note_file_ref_get(c, stack_id, note_id); });
  }
  Status set(const std::string& stack_id, const std::string& note_id, const OwnFile* record) {
    return in_write([&](Connection& c) { return sync_note_file_ref_set(c, stack_id, note_id, record); });
  }
};

// Takes one row through NULL, a stored record and back to NULL, then tries a note that has no row.
TEST_F(SyncNoteFilesTest, SetStoresTheRecordsTextAndGetReadsItBack) {
  // The row has to exist before set is called, because set only fills the column of a row that is
  // already there.
  sync_note("S", "N", nullptr);
  auto none = get("S", "N");
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_FALSE(*none);

  OwnFile record;
  record.seq = 12;
  record.vv = {{"01HAAAAAAAAAAAAAAAAAAAAAAA", Timestamp{} + 1000ms}};
  record.superseded = true;
  ASSERT_TRUE(set("S", "N", &record));
  // The raw column is compared before reading back, so a mistake shared by the writing and reading
  // sides can't cancel itself out.
  EXPECT_EQ(file_ref("S", "N"), SqlValue(own_file_write_json(record)));
  auto back = get("S", "N");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, record);

  // No record clears the column; a row that is not there stays absent.
  ASSERT_TRUE(set("S", "N", nullptr));
  EXPECT_TRUE(file_ref("S", "N").is_null());
  // Setting a record for an absent row succeeds, so the status alone tells nothing; the row count
  // of 1 proves that no row was inserted.
  ASSERT_TRUE(set("S", "other", &record));
  EXPECT_EQ(count("SELECT count(*) FROM sync_note"), 1);
  auto missing = get("S", "other");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

// Each case differs in one respect from a record that reads: its length, a missing field, its
// syntax or its SQL type.
TEST_F(SyncNoteFilesTest, GetCountsAnythingUnreadableAsNoRecord) {
  const std::string record = R"({"seq":5,"vv":{}})";
  // JSON allows trailing white space, so spaces can pad the 17-byte record to exactly
  // kOwnFileMaxBytes while it stays valid. The over-limit case then adds a single space, which
  // pins the limit as inclusive.
  const std::string at_limit = record + std::string(kOwnFileMaxBytes - record.size(), ' ');
  struct Case {
    std::string note;
    SqlValue stored;
    bool reads;
  };
  // The blob holds the very bytes of the valid record, so only its column type can make it count
  // as no record.
  const Case cases[] = {
      {"at-limit", at_limit, true},
      {"over-limit", at_limit + " ", false},
      {"no-vv", R"({"seq":5})", false},
      {"not-json", "seq=5", false},
      {"blob", Bytes(record.begin(), record.end()), false},
      {"number", std::int64_t{5}, false},
  };
  for (const auto& c : cases) {
    sync_note("S", c.note, c.stored);
    auto got = get("S", c.note);
    // Unreadable content must still give a successful Result; only the optional inside it is
    // empty. An error here would mean that damaged text is taken for a database failure.
    ASSERT_TRUE(got) << c.note << ": " << got.error().display();
    EXPECT_EQ(got->has_value(), c.reads) << c.note;
  }
}

// Rows A to G put one case each of the same note in separate stacks, and a second note in stack A
// checks that the update stays within its note. Only A and B may change.
TEST_F(SyncNoteFilesTest, OnDeleteMarksOnlyReadablePlainRecordsOfThatNote) {
  OwnFile plain;
  plain.seq = 3;
  plain.vv = {{"01HAAAAAAAAAAAAAAAAAAAAAAA", Timestamp{} + 5ms}};
  // The timestamp and the superseded flag are set to non-default values so that the comparison for
  // row A also shows that marking carries the other fields over unchanged.
  plain.purged_at = Timestamp{} + 9ms;
  plain.superseded = true;
  OwnFile sealed = plain;
  sealed.plain = false;
  OwnFile gone = plain;
  gone.gone = true;

  // Texts that are not rewritten are stored with stray white space, so any
  // rewrite would show.
  const std::string sealed_text = own_file_write_json(sealed) + " ";
  const std::string gone_text = own_file_write_json(gone) + " ";
  // The closing brace is missing, so this text doesn't parse although all its fields look right.
  const std::string damaged = R"({"seq":3,"vv":{},"plain":true)";
  // Valid JSON whose padding alone takes it over the limit: 17 bytes of record plus
  // kOwnFileMaxBytes spaces.
  const std::string oversized = R"({"seq":3,"vv":{}})" + std::string(kOwnFileMaxBytes, ' ');
  sync_note("A", "N", own_file_write_json(plain));
  // The odd field order and the outer spaces disappear when the record is rewritten, so the
  // expected text for B shows the writer's own order with the default plain flag spelled out.
  sync_note("B", "N", R"( {"vv":{},"seq":4} )");  // plain by default
  sync_note("C", "N", sealed_text);
  sync_note("D", "N", gone_text);
  sync_note("E", "N", damaged);
  sync_note("F", "N", oversized);
  sync_note("G", "N", nullptr);
  sync_note("A", "other", own_file_write_json(plain));

  ASSERT_TRUE(in_write([](Connection& c) { return sync_note_files_on_delete(c, "N"); }));

  OwnFile marked = plain;
  marked.gone = true;
  EXPECT_EQ(file_ref("A", "N"), SqlValue(own_file_write_json(marked)));
  EXPECT_EQ(file_ref("B", "N"), SqlValue(std::string(R"({"seq":4,"vv":{},"plain":true,"gone":true})")));
  EXPECT_EQ(file_ref("C", "N"), SqlValue(sealed_text));
  EXPECT_EQ(file_ref("D", "N"), SqlValue(gone_text));
  EXPECT_EQ(file_ref("E", "N"), SqlValue(damaged));
  EXPECT_EQ(file_ref("F", "N"), SqlValue(oversized));
  EXPECT_TRUE(file_ref("G", "N").is_null());
  EXPECT_EQ(file_ref("A", "other"), SqlValue(own_file_write_json(plain)));
}

// Only a sealed body can be under an old key: plain files (gone or not) and
// files already marked stay as they were.
TEST_F(SyncNoteFilesTest, OnVaultMarksSealedRecordsAsUnderAnOldKeyOnce) {
  // The sealed record is the only one expected to change, and the expected text comes from a copy
  // of it with old_key set.
  OwnFile sealed;
  sealed.seq = 2;
  sealed.plain = false;
  OwnFile marked = sealed;
  marked.old_key = true;
  OwnFile plain;
  plain.seq = 3;
  OwnFile gone = plain;
  gone.gone = true;
  const std::string marked_text = own_file_write_json(marked) + " ";
  const std::string plain_text = own_file_write_json(plain) + " ";
  const std::string gone_text = own_file_write_json(gone) + " ";
  sync_note("A", "N", own_file_write_json(sealed));
  sync_note("B", "N", marked_text);
  sync_note("C", "N", plain_text);
  sync_note("D", "N", gone_text);
  // No stray space is needed here: a rewrite would spell out the default plain flag, so the
  // unchanged short text already proves that the row was skipped.
  sync_note("E", "N", R"({"seq":4,"vv":{}})");  // plain by default
  sync_note("A", "other", own_file_write_json(sealed));

  ASSERT_TRUE(in_write([](Connection& c) { return sync_note_files_on_vault(c, "N"); }));

  EXPECT_EQ(file_ref("A", "N"), SqlValue(own_file_write_json(marked)));
  EXPECT_EQ(file_ref("B", "N"), SqlValue(marked_text));
  EXPECT_EQ(file_ref("C", "N"), SqlValue(plain_text));
  EXPECT_EQ(file_ref("D", "N"), SqlValue(gone_text));
  EXPECT_EQ(file_ref("E", "N"), SqlValue(std::string(R"({"seq":4,"vv":{}})")));
  EXPECT_EQ(file_ref("A", "other"), SqlValue(own_file_write_json(sealed)));
}

// Without the table each statement fails, and that must come back as a db error. For get this
// keeps a failed read apart from an empty record, and for the delete marking it shows that a
// failing search for rows isn't taken as nothing to mark.
TEST_F(SyncNoteFilesTest, DatabaseFailuresAreAnsweredNotSwallowed) {
  exec("DROP TABLE sync_note");
  OwnFile record;
  auto set_failed = set("S", "N", &record);
  ASSERT_FALSE(set_failed);
  EXPECT_EQ(set_failed.error().code(), ErrorCode::db);
  auto get_failed = get("S", "N");
  ASSERT_FALSE(get_failed);
  EXPECT_EQ(get_failed.error().code(), ErrorCode::db);
  auto delete_failed = in_write([](Connection& c) { return sync_note_files_on_delete(c, "N"); });
  ASSERT_FALSE(delete_failed);
  EXPECT_EQ(delete_failed.error().code(), ErrorCode::db);
}

}  // namespace
}  // namespace quillory::testing
