// Notes made from a pulled version merged with nothing local, against a real
// store: what a new note leaves (row, body, Vault entry, base, re-push mark),
// the versions that only become the base, and conflict copies recorded as
// local changes and held like their source.
#include "core/sync/cycle/note_unmerged.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "core/store/records/stamp_json.h"
#include "core/sync/cycle/incoming_body.h"
#include "core/sync/cycle/sync_write_test_fixture.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::kStackB;
using sync_write_test::kNoteId;
using sync_write_test::other_stamp;
using sync_write_test::bare_version;
using sync_write_test::SyncWriteTest;

// Hands pulled versions to the two writers of unmerged notes and looks at what they leave in the
// notes, bodies, Vault, base, change-log and held tables. The fixture's helpers open the write
// transaction that both writers expect from their caller. New notes are checked for a base under
// the stack they were pulled from and for having no local change, apart from the re-push mark.
// Conflict copies are checked for the opposite: a recorded local change with a fresh time, and a
// hold when their source is held.
constexpr const char* kCopyId = "01HZZZZZZZZZZZZZZZZZZZCPY1";
constexpr const char* kSourceId = "01HZZZZZZZZZZZZZZZZZZZSRC1";

// Storing a sealed body does not involve opening it, so fixed fill bytes are enough. Each byte
// field has its own value, which keeps the note's parts and the label's parts distinguishable.
SealedBody a_sealed_body() {
  SealedBody s;
  s.key_id = std::string(32, 'a');
  s.nonce = std::vector<std::uint8_t>(12, 1);
  s.ciphertext = std::vector<std::uint8_t>(20, 2);
  s.label_nonce = std::vector<std::uint8_t>(12, 3);
  s.label_ct = std::vector<std::uint8_t>(20, 4);
  return s;
}

// The body stamp matters to the sealed tests, which expect to find exactly this stamp in the
// note's body_stamp column.
NoteFile stamped_version(const std::string& id = kNoteId) {
  NoteFile v = bare_version(id);
  v.body.stamp = other_stamp(5);
  v.stack.stamp = other_stamp(5);
  return v;
}

class NoteUnmergedTest : public SyncWriteTest {
 protected:
  // The pulled stack is the one whose folder the version came from. It is separate from the stack
  // named in the version, and the base is saved under the pulled one.
  Result<ApplyOutcome> unmerged(const NoteFile& v, const std::string& pulled = kStackA) {
    return in_write([&](Connection& c) { return sync_note_write_unmerged(c, context(), pulled, v); });
  }
  // Done is also the outcome for versions that write no note, so a test has to count rows as well
  // to know what happened.
  void expect_done(const NoteFile& v, const std::string& pulled = kStackA) {
    auto r = unmerged(v, pulled);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(*r));
  }
  // The content comes from the body argument, not from the version; of the version's own body only
  // the stamp is used, and only for a sealed one.
  Status copy(const NoteFile& c, const std::string& fallback, const ConflictCopyBody& body) {
    return in_write([&](Connection& conn) {
      return sync_conflict_copy_write(conn, context(), kSourceId, c, fallback, body);
    });
  }
  // The preparation can fail in two ways: with an error, or with an empty result for html over the
  // size bound. Both become a failed status here, and the double dereference unwraps the two
  // layers. The version must hold html, or std::get throws.
  Status copy_html(const NoteFile& c, const std::string& fallback) {
    return in_write([&](Connection& conn) -> Status {
      auto body = prepare_incoming_body(conn, std::get<std::string>(c.body.value));
      if (!body) return fail(std::move(body.error()));
      if (!*body) return fail(CoreError::internal());
      return sync_conflict_copy_write(conn, context(), kSourceId, c, fallback, std::move(**body));
    });
  }
  std::int64_t notes_rows(const std::string& id = kNoteId) {
    return count("SELECT count(*) FROM notes WHERE id = ?1", {id});
  }
  // Counts by stack and note together, because a base can lie under a different stack from the one
  // the note lives in.
  std::int64_t base_rows(const std::string& stack, const std::string& id = kNoteId) {
    return count("SELECT count(*) FROM sync_note WHERE stack_id = ?1 AND note_id = ?2", {stack, id});
  }
};

TEST_F(NoteUnmergedTest, APlainVersionBecomesANoteAndItsBase) {
  expect_done(stamped_version());
  EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {kNoteId}), "<p>hello</p>");
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {kNoteId}), kStackA);
  EXPECT_EQ(base_rows(kStackA), 1);
  EXPECT_TRUE(changes(kNoteId).empty());  // nothing of it is a local change
}

// The first three cases are turned away by the check on stack and tombstone. A withdrawn body
// passes that check and is stopped by a later one. All four still reach the saving of the base,
// which goes under the pulled stack even when the version names another.
TEST_F(NoteUnmergedTest, VersionsThatCannotLiveHereOnlyBecomeTheBase) {
  struct Case {
    const char* name;
    std::string stack;
    bool tombstone;
    SyncBody body;
  };
  const Case cases[] = {
      {"stack id too short", "01HZZZZZZZZZZZZZZZZZZZZA", false, std::string("<p>x</p>")},
      {"stack not here", "01HZZZZZZZZZZZZZZZZZZZZGNE", false, std::string("<p>x</p>")},
      {"tombstone", kStackA, true, std::string("<p>x</p>")},
      {"withdrawn body", kStackA, false, BodyWithdrawn{}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteFile v = stamped_version("01HZZZZZZZZZZZZZZZZZZZZV0" + std::to_string(n++));
    v.stack.value = c.stack;
    v.lifecycle.value.tombstone = c.tombstone;
    v.body.value = c.body;
    expect_done(v);
    EXPECT_EQ(notes_rows(v.id), 0);
    EXPECT_EQ(base_rows(kStackA, v.id), 1);
  }
}

// Unlike a withdrawn body, which is remembered as the base, a missing body returns before the base
// is saved, so both tables stay empty.
TEST_F(NoteUnmergedTest, AVersionWithoutBodyLeavesNothing) {
  NoteFile v = stamped_version();
  v.body.value = std::monostate{};
  expect_done(v);
  EXPECT_EQ(notes_rows(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_note WHERE note_id = ?1", {kNoteId}), 0);
}

// One byte over the bound is enough. TooLarge is an outcome and not an error, so the result itself
// must be ok. The size is checked before the row is written, which is why nothing is left behind.
TEST_F(NoteUnmergedTest, ABodyOverTheBoundIsTooLargeAndLeavesNothing) {
  NoteFile v = stamped_version();
  v.body.value = std::string(kStoredBodyMaxBytes + 1, 'x');
  auto r = unmerged(v);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(std::holds_alternative<apply_outcome::TooLarge>(*r));
  EXPECT_EQ(notes_rows(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sync_note WHERE note_id = ?1", {kNoteId}), 0);
}

// The note goes to stack B while its base stays under A, the folder it came from.
TEST_F(NoteUnmergedTest, AVersionFromAnotherStacksFolderIsMarkedForItsOwnStack) {
  NoteFile v = stamped_version();
  v.stack.value = kStackB;
  expect_done(v, kStackA);
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {kNoteId}), kStackB);
  auto rows = changes(kNoteId);
  // This must be an assertion that stops the test, since the lines after it index the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].stack_id, kStackB);
  // The mark names no changed field: it makes the next push send the note but claims no edit by
  // this PC.
  EXPECT_EQ(rows[0].fields, 0);
  EXPECT_EQ(rows[0].device_id, device());
  EXPECT_EQ(base_rows(kStackA), 1);
}

// The row write gets no body for a sealed version, so there is no bodies row. The content goes to
// the Vault entry instead, along with the version's body stamp.
TEST_F(NoteUnmergedTest, ASealedVersionBecomesAVaultEntry) {
  NoteFile v = stamped_version();
  v.body.value = a_sealed_body();
  expect_done(v);
  EXPECT_EQ(notes_rows(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {kNoteId}), 0);
  EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {kNoteId}), "Sealed note");
  EXPECT_EQ(text("SELECT kind FROM notes WHERE id = ?1", {kNoteId}), "secret");
  EXPECT_EQ(text("SELECT body_stamp FROM notes WHERE id = ?1", {kNoteId}), stamp_to_column_text(other_stamp(5)));
  EXPECT_EQ(base_rows(kStackA), 1);
}

TEST_F(NoteUnmergedTest, AConflictCopyLandsInItsStackOrTheFallback) {
  struct Case {
    const char* name;
    std::string own_stack;
    const char* want;
  };
  const Case cases[] = {
      {"own stack here", kStackB, kStackB},
      {"own stack not here", "01HZZZZZZZZZZZZZZZZZZZZGNE", kStackA},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteFile v = stamped_version("01HZZZZZZZZZZZZZZZZZZZZC0" + std::to_string(n++));
    v.stack.value = c.own_stack;
    auto s = copy_html(v, kStackA);
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {v.id}), c.want);

    // Recorded as a local change of every field, stamped now by this PC.
    auto rows = changes(v.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stack_id, c.want);
    // 511 is the nine lowest bits all set, meaning every field is recorded as changed.
    EXPECT_EQ(rows[0].fields, 511);
    EXPECT_EQ(rows[0].device_id, device());
    // The row write first takes its times from the version; recording the change then replaces
    // both with the time of the new clock tick. That is why they equal the change row's time and
    // lie after stamp 5.
    EXPECT_EQ(text("SELECT modified_at FROM notes WHERE id = ?1", {v.id}), rows[0].modified_at);
    EXPECT_EQ(text("SELECT touched_at FROM notes WHERE id = ?1", {v.id}), rows[0].modified_at);
    EXPECT_GT(rows[0].modified_at, time_format_stamp(other_stamp(5).hlc));
    EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {v.id}), "<p>hello</p>");
  }
}

TEST_F(NoteUnmergedTest, ASealedConflictCopyKeepsItsBodyStamp) {
  NoteFile v = stamped_version(kCopyId);
  v.body.value = a_sealed_body();
  auto s = copy(v, kStackA, a_sealed_body());
  ASSERT_TRUE(s) << s.error().display();
  auto rows = changes(kCopyId);
  ASSERT_EQ(rows.size(), 1u);
  // 510 is 511 without the lowest bit, the one for the body. Leaving it out is what keeps the
  // sealed body's stamp at 5 instead of this PC's new one.
  EXPECT_EQ(rows[0].fields, 510);
  EXPECT_EQ(text("SELECT body_stamp FROM notes WHERE id = ?1", {kCopyId}), stamp_to_column_text(other_stamp(5)));
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE note_id = ?1", {kCopyId}), 1);
}

TEST_F(NoteUnmergedTest, AConflictCopyOfAHeldNoteIsHeldToo) {
  struct Case {
    const char* name;
    bool source_held;
  };
  int n = 0;
  for (const Case& c : {Case{"held source", true}, Case{"source not held", false}}) {
    SCOPED_TRACE(c.name);
    // The first case leaves the source's hold in the table, and without this the second case would
    // find its source still held.
    exec("DELETE FROM sync_held");
    if (c.source_held) {
      exec("INSERT INTO sync_held (note_id, plain, sealed) VALUES (?1, 'p', 's')", {std::string(kSourceId)});
    }
    NoteFile v = stamped_version("01HZZZZZZZZZZZZZZZZZZZZH0" + std::to_string(n++));
    auto s = copy_html(v, kStackA);
    ASSERT_TRUE(s) << s.error().display();
    if (c.source_held) {
      EXPECT_EQ(text("SELECT copy_of FROM sync_held WHERE note_id = ?1", {v.id}), kSourceId);
      // The copy takes over the sealed value of the source's hold, here "s", and names the source
      // in copy_of.
      EXPECT_EQ(text("SELECT sealed FROM sync_held WHERE note_id = ?1", {v.id}), "s");
    } else {
      EXPECT_EQ(count("SELECT count(*) FROM sync_held WHERE note_id = ?1", {v.id}), 0);
    }
  }
}

}  // namespace
}  // namespace quillory
