/*
 * Drives store_note_merge through the fixture's store and checks both sides of its contract: what
 * a successful merge writes, and that a refused one writes nothing. The success cases look at the
 * returned note, and the first also reads the change log and reloads the sources. The refusal
 * cases take snapshot() once their setup is done and compare it again after the calls, so a new
 * case has to do its own writing before that snapshot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/bulk/bulk_test_fixture.h"
#include "core/notes/bulk/note_ids_check.h"
#include "core/notes/bulk/note_merge.h"
#include "core/notes/note_state_changes.h"
#include "core/store/stream/note_removal.h"

namespace quillory::bulk_test {
namespace {

class NoteMergeTest : public BulkTest {
 protected:
  // The ids are taken by value so that a test can pass a braced list in the order it wants them
  // merged.
  Result<Note> merge(std::vector<std::string> ids) { return store_note_merge(store(), ids); }
};

TEST_F(NoteMergeTest, JoinsBodiesUnitesTagsAndArchivesTheSources) {
  Note a = tagged("<p>alpha</p>", {"Shop", "urgent"});
  // Pin and colour are set on one source only, to tell two rules apart: the merged note starts
  // without them, while the source keeps them.
  auto pinned = note_pin_accessor(store(), a.id, true);
  ASSERT_TRUE(pinned);
  auto coloured = note_set_color_accessor(store(), a.id, PaperColor::pink);
  ASSERT_TRUE(coloured);
  Note b = tagged("<p>beta</p>", {"shop", "home"});

  auto merged = merge({a.id, b.id});
  ASSERT_TRUE(merged) << merged.error().display();
  ASSERT_TRUE(merged->body);
  // The separator is one empty paragraph between two bodies, with none before the first or after
  // the last.
  EXPECT_EQ(merged->body->html, a.body->html + "<p></p>" + b.body->html);
  EXPECT_EQ(merged->stack_id, kStackA);
  // Four names go in and three come out: "Shop" and "shop" are one tag in the result, spelled as
  // on the first note.
  EXPECT_EQ(names_of(*merged), (std::vector<std::string>{"home", "Shop", "urgent"}));
  EXPECT_FALSE(merged->pinned);
  EXPECT_FALSE(merged->color);
  EXPECT_FALSE(merged->due_at);
  EXPECT_FALSE(merged->archived_at);

  auto log = changes(merged->id);
  ASSERT_EQ(log.size(), 2u);
  // The field values are compared as plain numbers, so renumbering the change fields breaks this
  // test even when the merge behaves the same.
  EXPECT_EQ(log[0].fields, 511);
  EXPECT_EQ(log[1].fields, 16);

  // The sources stay, archived under one stamp, keeping their pin and colour.
  Note a2 = load(a.id);
  Note b2 = load(b.id);
  // Both stamps must be present before they are dereferenced below. ASSERT stops the test here,
  // where EXPECT would go on to read an empty optional.
  ASSERT_TRUE(a2.archived_at && b2.archived_at);
  EXPECT_EQ(*a2.archived_at, *b2.archived_at);
  EXPECT_TRUE(a2.pinned);
  EXPECT_EQ(a2.color, PaperColor::pink);
  for (const Note& n : {a2, b2}) {
    auto rows = changes(n.id);
    ASSERT_FALSE(rows.empty());
    // Only the last row is checked, because a source already has rows from its creation and, for
    // the first note, from pinning and colouring.
    EXPECT_EQ(rows.back().fields, 32);
    EXPECT_EQ(rows.back().stack_id, kStackA);
  }
}

TEST_F(NoteMergeTest, OrderOfIdsIsTheOrderOfBodies) {
  Note a = create("<p>first</p>");
  Note b = create("<p>second</p>");
  // The ids are passed against the order of creation, so a merge that sorted its sources by age
  // would put "first" in front and fail.
  auto merged = merge({b.id, a.id});
  ASSERT_TRUE(merged) << merged.error().display();
  EXPECT_EQ(merged->body->html, b.body->html + "<p></p>" + a.body->html);
}

// The tags table ignores only ASCII case, so these are two tags there; the
// merge still reads them as one name and keeps the first spelling it met.
TEST_F(NoteMergeTest, TagNamesMeetUnderFullLowerCasing) {
  Note a = tagged("<p>one</p>", {"Ärger", "Work"});
  Note b = tagged("<p>two</p>", {"ärger", "work", "Straße"});
  Note c = tagged("<p>three</p>", {"STRASSE"});
  auto merged = merge({a.id, b.id, c.id});
  ASSERT_TRUE(merged) << merged.error().display();
  // Six names become four. "Ärger" and "ärger" meet, as do "Work" and "work", but lower-casing
  // gives "straße" and "strasse", which stay two names.
  EXPECT_EQ(names_of(*merged), (std::vector<std::string>{"STRASSE", "Straße", "Work", "Ärger"}));
}

TEST_F(NoteMergeTest, IdListRefusalsComeBeforeAnythingIsRead) {
  Note a = create("<p>a</p>");
  std::vector<std::string> too_many;
  // The loop includes kNoteIdsMax itself, which makes one id more than the cap. None of these ids
  // names a note, so answering invalid_input and not not_found shows that the count is judged
  // before any lookup.
  for (std::size_t i = 0; i <= kNoteIdsMax; ++i) too_many.push_back("id" + std::to_string(i));
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    const char* message;
  } cases[] = {
      {"empty", {}, "invalid input: Choose between 1 and 10,000 distinct notes."},
      {"twice", {a.id, a.id}, "invalid input: Choose between 1 and 10,000 distinct notes."},
      {"over the cap", too_many, "invalid input: Choose between 1 and 10,000 distinct notes."},
      {"one note", {a.id}, "invalid input: Choose at least two notes to merge."},
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    auto r = merge(c.ids);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input) << c.name;
    EXPECT_EQ(r.error().display(), c.message) << c.name;
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(NoteMergeTest, AnOffendingNoteAnywhereLeavesEverythingAsItWas) {
  Note a = tagged("<p>a</p>", {"keep"});
  Note b = create("<p>b</p>");
  Note archived = create("<p>archived</p>");
  Note trashed = create("<p>trashed</p>");
  Note sealed = create("<p>sealed</p>");
  // The comma operator runs add_stack first, so the stack exists by the time the note is created
  // in it. The value of the whole expression is the note.
  Note elsewhere = (add_stack(kStackB, "off"), create("<p>elsewhere</p>", kStackB));
  ASSERT_TRUE(note_archive_accessor(store(), std::vector<std::string>{archived.id}));
  ASSERT_TRUE(note_trash_accessor(store(), std::vector<std::string>{trashed.id}));
  // A sealed note keeps its text in the Vault, not in a body row.
  exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) "
       "VALUES (?1, 'l', x'00', x'00', '2026-01-01T00:00:00.000Z')",
       {sealed.id});
  exec("DELETE FROM bodies WHERE note_id = ?1", {sealed.id});

  struct Case {
    const char* name;
    std::string last;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {"archived", archived.id, ErrorCode::invalid_input, "invalid input: Merge uses active notes outside the Vault."},
      {"trashed", trashed.id, ErrorCode::invalid_input, "invalid input: Merge uses active notes outside the Vault."},
      {"sealed", sealed.id, ErrorCode::invalid_input, "invalid input: Merge uses active notes outside the Vault."},
      {"other stack", elsewhere.id, ErrorCode::invalid_input, "invalid input: Choose notes from one stack to merge."},
      {"missing", "01HNOSUCHNOTE0000000000000", ErrorCode::not_found, nullptr},
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    // The offending id comes last, behind two notes that are fit to merge. A merge that wrote as
    // it went would have changed something before it met the third.
    auto r = merge({a.id, b.id, c.last});
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), c.code) << c.name;
    // A null message means that only the error code is compared, as for the missing note.
    if (c.message) {
      EXPECT_EQ(r.error().display(), c.message) << c.name;
    }
    EXPECT_EQ(snapshot(), before) << c.name;
  }
}

TEST_F(NoteMergeTest, JoinedBodyOverTheLimitIsRefused) {
  // 1,048,570 bytes alone: with the separator counted it cannot join, even first.
  Note big = create("<p>" + std::string(1'048'563, 'a') + "</p>");
  // The tags <p></p> add 7 bytes to the 1,048,563 letters. A body of this size can still be
  // created, but the merge would need 1,048,570 + 7 for the separator + 8 for the small body =
  // 1,048,585 bytes.
  ASSERT_EQ(big.body->html.size(), 1'048'570u);
  Note small = create("<p>b</p>");
  const std::string before = snapshot();
  for (const auto& ids : {std::vector<std::string>{big.id, small.id}, std::vector<std::string>{small.id, big.id}}) {
    auto r = merge(ids);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), ErrorCode::body_too_large);
  }
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace quillory::bulk_test
