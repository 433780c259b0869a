/*
 * Checks tagging through its accessor, then three neighbours of it: kind detection, hints and
 * quick capture. The tests work on a real store and read the tables back with SQL, so they cover
 * leftover rows and log entries as well as the returned note. Refusals are checked by counting
 * rows, since a half-done write would show there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/note_detection.h"
#include "core/notes/note_tags.h"
#include "core/notes/notes_test_fixture.h"
#include "core/notes/prepared_body.h"

namespace quillory::notes_test {
namespace {

class NoteTagsTest : public NotesTest {
 protected:
  // A failed call is reported but does not stop the test; the empty Note returned then makes later
  // checks fail too.
  Note set_tags(const std::string& id, std::vector<std::string> names) {
    auto r = note_set_tags_accessor(store(), id, names);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Note{};
  }
  std::vector<std::string> names_of(const Note& n) {
    std::vector<std::string> out;
    for (const Tag& t : n.tags) out.push_back(t.name);
    return out;
  }
};

TEST_F(NoteTagsTest, NamesAreTrimmedFoundWithoutCaseAndLinkedOnce) {
  Note n = create("<p>tagged</p>");
  Note a = set_tags(n.id, {"Work", " work ", "", "  "});
  EXPECT_EQ(names_of(a), std::vector<std::string>{"Work"});
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM note_tags WHERE note_id = ?1", {n.id}), 1);
  auto log = changes(n.id);
  // Row 0 of the log comes from creating the note, row 1 from setting its tags.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].op, "upsert");
  EXPECT_EQ(log[1].fields, 16);
  EXPECT_EQ(a.touched_at, a.modified_at);

  // An existing tag keeps its stored capitals; the answer is in name order.
  Note b = set_tags(n.id, {"zebra", "WORK", "apple"});
  EXPECT_EQ(names_of(b), (std::vector<std::string>{"apple", "Work", "zebra"}));
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 3);

  // An empty list unlinks the tags but keeps the three tag rows. It is logged like the other
  // calls: one row for the creation and three for the tag changes make four.
  Note c = set_tags(n.id, {});
  EXPECT_TRUE(c.tags.empty());
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 3);
  EXPECT_EQ(changes(n.id).size(), 4u);
}

TEST_F(NoteTagsTest, UnknownNoteWritesNothing) {
  auto r = note_set_tags_accessor(store(), "01HNOSUCHNOTE0000000000000", std::vector<std::string>{"new"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::not_found);
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 0);
}

TEST_F(NoteTagsTest, KindAgainAndHintsFollowTheBody) {
  NewNote in;
  in.html = "<p>plain</p>";
  in.kind = Kind::todo;
  Note n = create(in);
  // Calls the detection bodies directly inside one write, without store_note_update around them;
  // the flags choose between detecting the kind and refreshing the hints.
  auto run = [&](bool set_kind, bool keep_kind) {
    auto r = store_write(store(), [&](Connection& c) -> Status {
      auto body = body_prepare(c, "<p>https://example.com/a</p>");
      if (!body) return fail(body.error());
      return set_kind ? store_note_set_kind(c, n.id, *body) : store_note_set_hints(c, n.id, keep_kind, *body);
    });
    ASSERT_TRUE(r) << r.error().display();
  };

  // Refreshing hints with keep_kind set must pick up the link yet leave the manually chosen kind
  // alone.
  run(false, true);
  auto kept = store_note_get(store(), n.id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->kind, Kind::todo);
  EXPECT_EQ(kept->kind_source, KindSource::manual);
  EXPECT_EQ(kept->hints.urls.size(), 1u);

  // Detecting the kind replaces even a manual choice and marks the source as detected again.
  run(true, false);
  auto detected = store_note_get(store(), n.id);
  ASSERT_TRUE(detected);
  EXPECT_EQ(detected->kind, Kind::link);
  EXPECT_EQ(detected->kind_source, KindSource::detected);
}

TEST_F(NoteTagsTest, QuickCaptureColoursAndAllOrNothing) {
  const std::vector<CaptureItem> five{{"one", {}}, {"two", {}}, {"three #later", {}}, {"four", {}}, {"five", {}}};
  const std::vector<std::optional<PaperColor>> colors{PaperColor::pink, PaperColor::blue};
  auto made = store_write_quick_capture(store(), kStackA, five, colors);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(*made, 5u);
  // Two colours for five notes: the first takes pink, the second blue, and the last colour carries
  // on for the other three.
  EXPECT_EQ(text("SELECT group_concat(coalesce(color, '-'), ',') FROM (SELECT color FROM notes ORDER BY id)"),
            "pink,blue,blue,blue,blue");
  EXPECT_EQ(text("SELECT name FROM tags"), "later");

  auto plain = store_write_quick_capture(store(), kStackA, std::span(five).first(2), {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE color IS NULL"), 2);

  const auto before = rows_everywhere();
  // The first two items would be accepted alone; the oversized third must take them down with it,
  // so the row total has to match the one taken before.
  std::vector<CaptureItem> failing{{"a", {}}, {"b", {}}, {std::string(1'100'000, 'x'), {}}};
  auto refused = store_write_quick_capture(store(), kStackA, failing, colors);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ErrorCode::body_too_large);
  EXPECT_EQ(rows_everywhere(), before);

  auto none = store_write_quick_capture(store(), kStackA, {}, colors);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
}

}  // namespace
}  // namespace quillory::notes_test
