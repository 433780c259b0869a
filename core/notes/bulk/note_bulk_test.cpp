#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/bulk/bulk_test_fixture.h"
#include "core/notes/bulk/note_bulk.h"
#include "core/notes/bulk/note_ids_check.h"
#include "core/store/stream/note_removal.h"

namespace quillory::bulk_test {
namespace {

class NoteBulkTest : public BulkTest {
 protected:
  Result<std::uint32_t> bulk(std::vector<std::string> ids, const NoteBulkAction& action) {
    return store_note_bulk(store(), ids, action);
  }
  std::vector<std::string> three() {
    std::vector<std::string> ids;
    for (const char* html : {"<p>one</p>", "<p>two</p>", "<p>three</p>"}) ids.push_back(create(html).id);
    return ids;
  }
  // The mask of each note's newest change-log row.
  std::vector<std::int64_t> last_masks(const std::vector<std::string>& ids) {
    std::vector<std::int64_t> out;
    for (const auto& id : ids) {
      auto rows = changes(id);
      out.push_back(rows.empty() ? -1 : rows.back().fields);
    }
    return out;
  }
};

TEST_F(NoteBulkTest, PinAndUnpinEveryChosenNote) {
  auto ids = three();
  auto r = bulk(ids, NoteBulkPin{true});
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 3u);
  std::vector<double> sorts;
  for (const auto& id : ids) {
    Note n = load(id);
    EXPECT_TRUE(n.pinned);
    sorts.push_back(n.sort);
  }
  // Each note is pinned above the ones pinned before it, as one-note pins do.
  EXPECT_EQ(sorts, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(last_masks(ids), (std::vector<std::int64_t>{4, 4, 4}));

  ASSERT_TRUE(bulk(ids, NoteBulkPin{false}));
  for (const auto& id : ids) EXPECT_FALSE(load(id).pinned);
}

// One bulk pin reads each stack's pinned top once and keeps it up itself; a
// note pinned while archived still does not count for the live group.
TEST_F(NoteBulkTest, PinningAnArchivedNoteLeavesTheLiveTopAsItWas) {
  auto ids = three();
  const std::string first = create("<p>pinned first</p>").id;
  ASSERT_TRUE(bulk({first}, NoteBulkPin{true}));
  ASSERT_TRUE(note_archive_accessor(store(), std::vector<std::string>{ids[0]}));
  ASSERT_TRUE(bulk(ids, NoteBulkPin{true}));
  EXPECT_EQ(load(ids[0]).sort, 2.0);
  EXPECT_EQ(load(ids[1]).sort, 2.0);
  EXPECT_EQ(load(ids[2]).sort, 3.0);
}

TEST_F(NoteBulkTest, ColourIsSetAndAnAbsentColourClearsIt) {
  auto ids = three();
  ASSERT_TRUE(bulk(ids, NoteBulkColor{PaperColor::teal}));
  for (const auto& id : ids) EXPECT_EQ(load(id).color, PaperColor::teal);
  EXPECT_EQ(last_masks(ids), (std::vector<std::int64_t>{8, 8, 8}));

  ASSERT_TRUE(bulk(ids, NoteBulkColor{std::nullopt}));
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE color IS NOT NULL"), 0);
  for (const auto& id : ids) EXPECT_EQ(changes(id).size(), 3u);
}

TEST_F(NoteBulkTest, AddTagsKeepsExistingTagsAndAddsEachNameOnce) {
  Note bare = create("<p>bare</p>");
  Note has = tagged("<p>has</p>", {"Urgent", "ärger"});
  auto r = bulk({bare.id, has.id}, NoteBulkAddTags{{"Work", "work", " ÄRGER ", "urgent"}});
  ASSERT_TRUE(r) << r.error().display();
  // "urgent" finds the tag Urgent, which the table matches without ASCII case.
  EXPECT_EQ(names_of(load(bare.id)), (std::vector<std::string>{"Urgent", "Work", "ÄRGER"}));
  EXPECT_EQ(names_of(load(has.id)), (std::vector<std::string>{"Urgent", "Work", "ärger"}));
  // A note whose tags did not change still records the set-tags row.
  EXPECT_EQ(last_masks({bare.id, has.id}), (std::vector<std::int64_t>{16, 16}));
  Note again = load(has.id);
  const std::size_t rows_before = changes(has.id).size();
  ASSERT_TRUE(bulk({has.id}, NoteBulkAddTags{{"URGENT"}}));
  EXPECT_EQ(names_of(load(has.id)), names_of(again));
  EXPECT_EQ(changes(has.id).size(), rows_before + 1);
}

TEST_F(NoteBulkTest, TagUnionTable) {
  auto tag = [](const char* name) { return Tag{.id = name, .name = name, .color = std::nullopt, .created_at = {}}; };
  struct Case {
    const char* name;
    std::vector<Tag> current;
    std::vector<std::string> added;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing added", {tag("a")}, {}, {"a"}},
      {"case twins collapse to the first", {}, {"Work", "work"}, {"Work"}},
      {"existing spelling wins", {tag("Urgent")}, {"urgent"}, {"Urgent"}},
      {"kept untrimmed, compared trimmed", {}, {" New ", "new"}, {" New "}},
      {"full lower-casing, not ASCII", {tag("Ärger")}, {"ÄRGER", "ärger"}, {"Ärger"}},
      {"sharp s stays apart from ss", {tag("Straße")}, {"STRASSE"}, {"Straße", "STRASSE"}},
      {"list names are not trimmed", {tag(" x")}, {"x"}, {" x", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bulk_tag_names_union(c.current, c.added), c.want) << c.name;
  }
}

TEST_F(NoteBulkTest, MoveRehomesEveryNoteWithTheMoveRows) {
  add_stack(kStackB, "off");
  auto ids = three();
  ASSERT_TRUE(bulk(ids, NoteBulkMove{kStackB}));
  for (const auto& id : ids) {
    EXPECT_EQ(load(id).stack_id, kStackB);
    auto rows = changes(id);
    ASSERT_GE(rows.size(), 3u);
    // The stack left and the stack entered each get a stack row.
    EXPECT_EQ(rows[rows.size() - 2].fields, 2);
    EXPECT_EQ(rows[rows.size() - 2].stack_id, kStackA);
    EXPECT_EQ(rows.back().fields, 2);
    EXPECT_EQ(rows.back().stack_id, kStackB);
  }
}

// A smart stack gathers notes from every stack, so one selection may span
// several: each note changes in its own stack and logs its rows there.
TEST_F(NoteBulkTest, NotesOfSeveralStacksChangeEachInItsOwnStack) {
  const std::string kStackC = "01HZZZZZZZZZZZZZZZZZZZZZC3";
  add_stack(kStackB, "off");
  add_stack(kStackC, "off");
  Note already = create("<p>pinned in A</p>");
  ASSERT_TRUE(bulk({already.id}, NoteBulkPin{true}));
  const std::vector<std::string> ids{create("<p>a</p>").id, create("<p>b</p>", kStackB).id};
  const std::vector<std::string> homes{kStackA, kStackB};
  auto expect_rows = [&](std::int64_t mask) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto rows = changes(ids[i]);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.back().fields, mask) << ids[i];
      EXPECT_EQ(rows.back().stack_id, homes[i]) << ids[i];
    }
  };

  auto r = bulk(ids, NoteBulkPin{true});
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 2u);
  // Each is pinned on top of its own stack's pinned notes, not the other's.
  EXPECT_EQ(load(ids[0]).sort, 2.0);
  EXPECT_EQ(load(ids[1]).sort, 1.0);
  expect_rows(4);

  ASSERT_TRUE(bulk(ids, NoteBulkColor{PaperColor::teal}));
  expect_rows(8);
  ASSERT_TRUE(bulk(ids, NoteBulkAddTags{{"Both"}}));
  expect_rows(16);
  for (const auto& id : ids) {
    Note n = load(id);
    EXPECT_EQ(n.color, PaperColor::teal);
    EXPECT_EQ(names_of(n), (std::vector<std::string>{"Both"}));
  }

  // Moving all into a third stack leaves a row in each stack left; sending
  // each group back (as the page's undo does) restores each home.
  ASSERT_TRUE(bulk(ids, NoteBulkMove{kStackC}));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(load(ids[i]).stack_id, kStackC);
    auto rows = changes(ids[i]);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2].stack_id, homes[i]);
    EXPECT_EQ(rows.back().stack_id, kStackC);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_TRUE(bulk({ids[i]}, NoteBulkMove{homes[i]}));
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(load(ids[i]).stack_id, homes[i]);
}

TEST_F(NoteBulkTest, RefusedListsChangeNothing) {
  add_stack(kStackB, "off");
  auto ids = three();
  std::string other = create("<p>other</p>", kStackB).id;
  std::vector<std::string> over;
  for (std::size_t i = 0; i <= kNoteIdsMax; ++i) over.push_back(i < ids.size() ? ids[i] : "n" + std::to_string(i));
  std::vector<std::string> then_missing = ids;
  then_missing.push_back("x') OR 1=1 --");  // bound, so it is only an id that names nothing

  const char* kIds = "invalid input: Choose between 1 and 10,000 distinct notes.";
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    NoteBulkAction action;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {"empty", {}, NoteBulkPin{true}, ErrorCode::invalid_input, kIds},
      {"twice", {ids[0], ids[1], ids[0]}, NoteBulkPin{true}, ErrorCode::invalid_input, kIds},
      {"over the cap", over, NoteBulkColor{PaperColor::blue}, ErrorCode::invalid_input, kIds},
      {"missing note among two stacks", {ids[0], other, "nope"}, NoteBulkColor{PaperColor::blue},
       ErrorCode::not_found, nullptr},
      {"missing last note", then_missing, NoteBulkMove{kStackB}, ErrorCode::not_found, nullptr},
      {"unknown target stack", ids, NoteBulkMove{"01HNOSUCHSTACK000000000000"}, ErrorCode::not_found, nullptr},
      {"missing note for tags", then_missing, NoteBulkAddTags{{"t"}}, ErrorCode::not_found, nullptr},
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    auto r = bulk(c.ids, c.action);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), c.code) << c.name;
    if (c.message) {
      EXPECT_EQ(r.error().display(), c.message) << c.name;
    }
    EXPECT_EQ(snapshot(), before) << c.name;
  }
}

TEST_F(NoteBulkTest, IdCheckBounds) {
  std::vector<std::string> max;
  for (std::size_t i = 0; i < kNoteIdsMax; ++i) max.push_back(std::to_string(i));
  EXPECT_TRUE(note_ids_check(max));
  max.push_back("last");
  EXPECT_FALSE(note_ids_check(max));
  EXPECT_TRUE(note_ids_check(std::vector<std::string>{"a", "A"}));  // ids compare exactly
}

}  // namespace
}  // namespace quillory::bulk_test
