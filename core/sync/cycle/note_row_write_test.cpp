// Writing a version into the notes row against a real store: the times of a
// new row, the synced columns, the manual order, the kind and its source, the
// tag links, and the body with what follows from it.
#include "core/sync/cycle/note_row_write.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/notes/prepared_body.h"
#include "core/store/records/stamp_json.h"
#include "core/sync/cycle/sync_write_test_fixture.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::kStackB;
using sync_write_test::kNoteId;
using sync_write_test::at;
using sync_write_test::other_stamp;
using sync_write_test::bare_version;
using sync_write_test::SyncWriteTest;

// Runs the row write inside a write transaction on a real store, then reads the notes, bodies and
// tag tables back with SQL. Each test builds a version, hands it in with either no row (a new
// note) or the facts of an existing one, and checks the columns afterwards. Several tests make the
// row facts differ from what is stored, so that the result shows which of the two the write went
// by. Tests that loop over cases make a fresh note per case, unless what an earlier write left
// behind is part of the check.
class NoteRowWriteTest : public SyncWriteTest {
 protected:
  // Html is prepared in the same transaction as the write, and an error from the preparation
  // becomes the status of the whole write. Without html the body pointer is null, which leaves the
  // stored body alone.
  Status write(const NoteFile& v, const std::string& stack, const LocalNoteRow* row,
               const std::optional<std::string>& html = std::nullopt) {
    return in_write([&](Connection& c) -> Status {
      if (!html) return sync_note_row_write(c, device(), v, stack, row, nullptr);
      auto body = body_prepare(c, *html);
      if (!body) return fail(std::move(body.error()));
      return sync_note_row_write(c, device(), v, stack, row, &*body);
    });
  }
  // The assertion returns from this helper only, not from the test that called it. After a failed
  // write the test still runs its own checks, so look at the first failure reported.
  void write_ok(const NoteFile& v, const std::string& stack, const LocalNoteRow* row,
                const std::optional<std::string>& html = std::nullopt) {
    auto s = write(v, stack, row, html);
    ASSERT_TRUE(s) << s.error().display();
  }
  // A column name cannot be a bound parameter, so it is joined into the SQL; pass literal names
  // only. A NULL column reads as "<null>", which the tests compare against.
  std::string column(const std::string& name, const std::string& id = kNoteId) {
    return text("SELECT " + name + " FROM notes WHERE id = ?1", {id});
  }
};

// A new row is created at the version's createdAt or, without one, at its latest counted stamp,
// and is modified at the latest of them all. Body stamp 5 with pin stamp 9 gives 9 for both;
// createdAt 1 with the same stamps gives 1 and 9.
TEST_F(NoteRowWriteTest, ANewRowTakesItsTimesFromTheVersion) {
  struct Case {
    const char* name;
    std::optional<int> created;
    std::optional<int> body_stamp, pin_stamp, show_more_stamp;
    std::optional<int> want_created, want_modified;  // none: the time of the write
  };
  const Case cases[] = {
      {"nothing at all", {}, {}, {}, {}, {}, {}},
      {"only createdAt", 1, {}, {}, {}, 1, 1},
      {"stamps only", {}, 5, 9, {}, 9, 9},
      {"createdAt and stamps", 1, 9, 5, {}, 1, 9},
      {"showMore does not count", 1, {}, {}, 20, 1, 1},
      {"only showMore", {}, {}, {}, 20, {}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an id of its own, or the second write would no longer be making a new row.
    // The counter stays a single digit for these six cases, which keeps the ids equally long.
    NoteFile v = bare_version("01HZZZZZZZZZZZZZZZZZZZZN0" + std::to_string(n++));
    if (c.created) v.created_at = at(*c.created);
    if (c.body_stamp) v.body.stamp = other_stamp(*c.body_stamp);
    if (c.pin_stamp) v.pin.stamp = other_stamp(*c.pin_stamp);
    if (c.show_more_stamp) v.show_more.stamp = other_stamp(*c.show_more_stamp);
    // The write reads the clock itself, so the test can only bracket its time. The bounds are
    // inclusive because all three readings may fall in the same millisecond.
    const std::string before = time_format_stamp(time_now_ms());
    write_ok(v, kStackA, nullptr);
    const std::string after = time_format_stamp(time_now_ms());

    const std::string created = column("created_at", v.id);
    const std::string modified = column("modified_at", v.id);
    EXPECT_EQ(column("touched_at", v.id), modified);
    if (c.want_created) {
      EXPECT_EQ(created, time_format_stamp(at(*c.want_created)));
      // The modified time is read whenever a created time is expected, so a new case must set both
      // or neither.
      EXPECT_EQ(modified, time_format_stamp(at(*c.want_modified)));
    } else {
      EXPECT_EQ(created, modified);
      EXPECT_LE(before, created);
      EXPECT_GE(after, created);
    }
  }
}

// The showMore stamp leaves modified_at as it was, yet its value must still reach the column.
// Adding a color stamp of 2000 to the same version then moves modified_at to exactly that time.
TEST_F(NoteRowWriteTest, AnExistingRowIsMarkedModifiedOnlyByCountedStamps) {
  Note n = create("<p>hello</p>");
  const std::string stored = column("modified_at", n.id);
  LocalNoteRow row = row_of(n);

  NoteFile v = bare_version(n.id);
  v.show_more = {other_stamp(1000), true, {}};
  write_ok(v, kStackA, &row);
  EXPECT_EQ(column("modified_at", n.id), stored);
  EXPECT_EQ(count("SELECT show_more FROM notes WHERE id = ?1", {n.id}), 1);

  v.color.stamp = other_stamp(2000);
  write_ok(v, kStackA, &row);
  EXPECT_EQ(column("modified_at", n.id), time_format_stamp(at(2000)));
}

// The four times differ from one another (3 to 6), so two swapped columns would show up.
TEST_F(NoteRowWriteTest, WritesEverySyncedColumnFromTheVersion) {
  NoteFile v = bare_version();
  v.from_claude = true;
  v.color.value = PaperColor::teal;
  v.pin.value = {true, 2.5};
  v.lifecycle.value = {at(3), at(4), false};
  v.dates.value = {at(5), at(6), Repeat{RepeatUnit::week, 2, DayOfWeek::friday, {}}};
  v.kind.value = Kind::todo;
  write_ok(v, kStackB, nullptr);

  EXPECT_EQ(column("stack_id"), kStackB);
  EXPECT_EQ(column("origin"), "claude");
  EXPECT_EQ(column("color"), "teal");
  EXPECT_EQ(count("SELECT pinned FROM notes WHERE id = ?1", {kNoteId}), 1);
  // A fractional sort value shows that the column keeps it unrounded.
  EXPECT_EQ(scalar("SELECT sort FROM notes WHERE id = ?1", {kNoteId}), SqlValue(2.5));
  EXPECT_EQ(column("archived_at"), time_format_stamp(at(3)));
  EXPECT_EQ(column("deleted_at"), time_format_stamp(at(4)));
  EXPECT_EQ(column("due_at"), time_format_stamp(at(5)));
  EXPECT_EQ(column("checked_at"), time_format_stamp(at(6)));
  // The text is compared as a whole, so the order of the keys and the explicit null for an unused
  // dayOfMonth are part of what is checked.
  EXPECT_EQ(column("repeat"), R"({"unit":"week","every":2,"weekday":"friday","dayOfMonth":null})");
  EXPECT_EQ(column("kind"), "todo");
  // A kind that comes with the version counts as chosen by hand, so detection is not its source.
  EXPECT_EQ(column("kind_source"), "manual");
}

// A repeat rule is stored only together with a due time. The cases share one note and their order
// matters: the first leaves a rule in the column, which the second has to clear.
TEST_F(NoteRowWriteTest, EmptyValuesClearTheirColumns) {
  struct Case {
    const char* name;
    std::optional<Timestamp> due;
    std::optional<Repeat> repeat;
    bool want_repeat;
  };
  const Case cases[] = {
      {"due time and rule", at(5), Repeat{}, true},
      {"due time without rule", at(5), std::nullopt, false},
      {"rule without due time", std::nullopt, Repeat{}, false},
  };
  Note n = create("<p>hello</p>");
  exec("UPDATE notes SET color = 'pink', origin = 'claude' WHERE id = ?1", {n.id});
  LocalNoteRow row = row_of(n);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteFile v = bare_version(n.id);
    v.dates.value.due_at = c.due;
    v.dates.value.repeat = c.repeat;
    write_ok(v, kStackA, &row);
    EXPECT_EQ(column("repeat", n.id) != "<null>", c.want_repeat);
    EXPECT_EQ(column("color", n.id), "<null>");
    EXPECT_EQ(column("origin", n.id), "claude");  // only a new row takes the origin
  }
}

// A write to the same stack keeps rank 7, while a move to the other stack resets it to 0, since a
// place among the old stack's notes means nothing in the new one.
TEST_F(NoteRowWriteTest, OnlyAMoveToAnotherStackLosesTheManualPlace) {
  struct Case {
    const char* target;
    std::int64_t want_rank;
  };
  for (const Case& c : {Case{kStackA, 7}, Case{kStackB, 0}}) {
    SCOPED_TRACE(c.target);
    Note n = create("<p>hello</p>");
    exec("UPDATE notes SET manual_rank = 7 WHERE id = ?1", {n.id});
    LocalNoteRow row = row_of(n);
    write_ok(bare_version(n.id), c.target, &row);
    EXPECT_EQ(column("stack_id", n.id), c.target);
    EXPECT_EQ(count("SELECT manual_rank FROM notes WHERE id = ?1", {n.id}), c.want_rank);
  }
}

// The comparison is between the row facts and the version, and order counts: "a, b" against "b, a"
// is a difference and rewrites the links, although the same names come back.
TEST_F(NoteRowWriteTest, TagLinksAreRewrittenOnlyWhenTheListDiffers) {
  struct Case {
    const char* name;
    std::vector<std::string> row_names, version_names, want;
  };
  // The links stored before each write are just "a"; the row facts claim
  // otherwise, so an untouched set of links shows up as just "a".
  const Case cases[] = {
      {"same names, same order", {"b", "a"}, {"b", "a"}, {"a"}},
      {"same names, other order", {"a", "b"}, {"b", "a"}, {"a", "b"}},
      {"other names", {"a"}, {"c"}, {"c"}},
      {"no names", {"a", "b"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    // The tag is shared by all the cases, so only the first insert takes effect; the link below it
    // belongs to each case's own note. Nothing is inserted here for "b" or "c", so the write has
    // to supply those tags.
    exec("INSERT OR IGNORE INTO tags (id, name, created_at) VALUES ('TA', 'a', '2026-01-01T00:00:00.000Z')");
    exec("INSERT INTO note_tags (note_id, tag_id) VALUES (?1, 'TA')", {n.id});
    LocalNoteRow row = row_of(n, c.row_names);
    NoteFile v = bare_version(n.id);
    v.tags.value = c.version_names;
    write_ok(v, kStackA, &row);
    EXPECT_EQ(tag_names_of(n.id), c.want);
  }
}

TEST_F(NoteRowWriteTest, AVersionWithoutKindHandsTheKindBackToDetection) {
  struct Case {
    const char* name;
    std::string row_html;
    const char* want_kind;
  };
  const Case cases[] = {
      {"detected from the current text", "<p>hello</p>", "note"},
      {"text over the bound keeps the kind", "<p>" + std::string(kStoredBodyMaxBytes, 'x') + "</p>", "todo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    exec("UPDATE notes SET kind = 'todo', kind_source = 'manual' WHERE id = ?1", {n.id});
    LocalNoteRow row = row_of(n);
    // The row facts are set by hand to agree with the UPDATE above, so the write sees a kind that
    // was chosen manually.
    row.kind = Kind::todo;
    row.kind_source = KindSource::manual;
    row.html = c.row_html;
    write_ok(bare_version(n.id), kStackA, &row);
    EXPECT_EQ(column("kind_source", n.id), "detected");
    EXPECT_EQ(column("kind", n.id), c.want_kind);
  }
}

// No body is handed in here, so a new mask can come only from the change of kind.
TEST_F(NoteRowWriteTest, LeavingSecretRefreshesTheClaudeTextWithoutABody) {
  struct Case {
    const char* name;
    Kind row_kind, version_kind;
    bool want_refreshed;
  };
  const Case cases[] = {
      {"secret to note", Kind::secret, Kind::note, true},
      {"note to todo", Kind::note, Kind::todo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    exec("UPDATE notes SET kind = ?1 WHERE id = ?2", {std::string(enum_name(c.row_kind)), n.id});
    // This has to follow the change of kind, because entering "secret" clears the text and would
    // wipe the stale values.
    exec("UPDATE bodies SET claude_text = 'stale', claude_mask = 0 WHERE note_id = ?1", {n.id});
    LocalNoteRow row = row_of(n);
    row.kind = c.row_kind;
    NoteFile v = bare_version(n.id);
    v.kind.value = c.version_kind;
    write_ok(v, kStackA, &row);
    // Entering or leaving "secret" clears the text; only a refresh makes it again.
    const SqlValue want_mask = c.want_refreshed ? SqlValue(kClaudeMaskVersion) : SqlValue(0);
    EXPECT_EQ(scalar("SELECT claude_mask FROM bodies WHERE note_id = ?1", {n.id}), want_mask);
  }
}

// The script element must be gone from the stored html, which shows that the prepared form is
// stored and not the raw input. A version without a body stamp leaves the column NULL.
TEST_F(NoteRowWriteTest, AGivenBodyIsStoredWithItsStamp) {
  struct Case {
    const char* name;
    std::optional<Stamp> stamp;
  };
  const Case cases[] = {{"stamped", other_stamp(4)}, {"unstamped", std::nullopt}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteFile v = bare_version("01HZZZZZZZZZZZZZZZZZZZZB0" + std::to_string(n++));
    v.body.stamp = c.stamp;
    write_ok(v, kStackA, nullptr, "<p>- [ ] buy milk</p><script>x</script>");
    EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {v.id}).find("script"), std::string::npos);
    EXPECT_EQ(column("body_stamp", v.id), c.stamp ? stamp_to_column_text(*c.stamp) : "<null>");
    EXPECT_FALSE(scalar("SELECT claude_mask FROM bodies WHERE note_id = ?1", {v.id}).is_null());
    EXPECT_EQ(column("kind_source", v.id), "detected");
  }
}

// The row write has no fallback for an unknown stack: it fails with a database error and leaves no
// row. Callers therefore check that the stack exists before they get here.
TEST_F(NoteRowWriteTest, ANewRowInAStackThatIsNotHereFails) {
  NoteFile v = bare_version();
  auto s = write(v, "01HZZZZZZZZZZZZZZZZZZZZGNE", nullptr);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().code(), ErrorCode::db);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = ?1", {kNoteId}), 0);
}

}  // namespace
}  // namespace quillory
