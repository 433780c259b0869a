/*
 * Checks what creating a note leaves in the store, and what a refused or failed creation leaves
 * behind. The tests build a NewNote, send it through the fixture's create or straight through
 * note_create_accessor, then compare the answered Note with rows read back by SQL. One test goes a
 * level lower, to store_note_insert inside store_write, so that it can supply its own tag
 * resolver. The counts over whole tables are absolute, so they rely on a test starting without
 * notes or tags of its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/notes/note_create.h"
#include "core/notes/notes_test_fixture.h"
#include "core/store/records/stamp_json.h"
#include "core/ids/ulid.h"

namespace quillory::notes_test {
namespace {

using namespace std::chrono_literals;

class NoteCreateTest : public NotesTest {};

// The millisecond time in the first ten characters of a ULID.
std::int64_t ulid_time_ms(std::string_view id) {
  // A character's position here is its base-32 digit value; I, L, O and U are absent. An id with a
  // character outside this set would make find answer npos and spoil the sum, so pass well-formed
  // upper-case ids.
  constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::int64_t ms = 0;
  // Most significant digit first: a time part of "0000000012" gives 1 * 32 + 2 = 34.
  for (char ch : id.substr(0, 10)) ms = ms * 32 + static_cast<std::int64_t>(kAlphabet.find(ch));
  return ms;
}

TEST_F(NoteCreateTest, StoresSanitisedBodyDetectedKindAndWholeNoteChange) {
  Note n = create("<p>https://example.com/page</p><script>alert(1)</script>");
  ASSERT_FALSE(n.id.empty());
  EXPECT_TRUE(ulid_decodes(n.id));
  EXPECT_EQ(n.stack_id, kStackA);
  EXPECT_EQ(n.kind, Kind::link);
  EXPECT_EQ(n.kind_source, KindSource::detected);
  EXPECT_EQ(n.hints.urls.size(), 1u);
  ASSERT_TRUE(n.body);
  EXPECT_EQ(n.body->html.find("script"), std::string::npos);
  EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {n.id}), n.body->html);
  EXPECT_EQ(n.created_at, n.touched_at);
  EXPECT_EQ(n.origin_device, device());
  EXPECT_FALSE(n.pinned);

  auto log = changes(n.id);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].op, "upsert");
  // 511 is 1 + 2 + 4 + ... + 256, the nine low bits together, so the row covers the whole note
  // where a later single change would set just its own bit.
  EXPECT_EQ(log[0].fields, 511);
  EXPECT_EQ(log[0].stack_id, kStackA);
  EXPECT_EQ(log[0].device_id, device());
  EXPECT_EQ(log[0].modified_at, time_format_stamp(n.modified_at));
  ASSERT_TRUE(n.body_stamp);
  EXPECT_EQ(*n.body_stamp, stamp_new(n.modified_at, device()));

  // The Claude-visible text is stored current with the body.
  EXPECT_EQ(count("SELECT claude_mask FROM bodies WHERE note_id = ?1", {n.id}), 7);
}

TEST_F(NoteCreateTest, GivenKindIsManualAndDetectedDueStaysAHint) {
  NewNote in;
  in.html = "<p>call the dentist tomorrow at 3pm</p>";
  in.kind = Kind::todo;
  Note n = create(in);
  EXPECT_EQ(n.kind, Kind::todo);
  EXPECT_EQ(n.kind_source, KindSource::manual);
  EXPECT_TRUE(n.hints.due.has_value());
  // The date found in the text is offered in the hints; due_at is filled from the input alone, as
  // the second create shows.
  EXPECT_FALSE(n.due_at.has_value());

  const Timestamp due = time_now_ms() + 48h;
  in.due_at = due;
  EXPECT_EQ(create(in).due_at, due);
}

TEST_F(NoteCreateTest, GivenCreationTimeDatesTheNoteAndItsId) {
  const Timestamp old = *time_parse_stamp("2020-05-06T07:08:09.123Z");
  NewNote in;
  in.html = "<p>imported</p>";
  in.created_at = old;
  Note n = create(in);
  EXPECT_EQ(n.created_at, old);
  EXPECT_EQ(n.touched_at, old);
  // An imported note keeps its old creation and touch times, but its modification is stamped when
  // it is written.
  EXPECT_GT(n.modified_at, old);

  // The id's time part is the creation time whenever that runs ahead of the
  // ids made before (the process-wide generator never goes back).
  const Timestamp ahead = time_now_ms() + 1h;
  // One hour ahead puts the time past ids made from the present clock. Because the generator never
  // goes back, ids made later in this process carry at least this time too.
  in.created_at = ahead;
  EXPECT_EQ(ulid_time_ms(create(in).id), ahead.time_since_epoch().count());
}

TEST_F(NoteCreateTest, HashtagsBecomeTagsOnlyWhenAsked) {
  NewNote in;
  in.html = "<p>plan the week #work</p>";
  EXPECT_TRUE(create(in).tags.empty());
  // Counting the table as well shows that no unattached tag row was made either.
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 0);

  in.hashtags = true;
  Note tagged = create(in);
  ASSERT_EQ(tagged.tags.size(), 1u);
  EXPECT_EQ(tagged.tags[0].name, "work");
  EXPECT_EQ(count("SELECT count(*) FROM tags"), 1);
}

TEST_F(NoteCreateTest, RefusedInputsWriteNothing) {
  struct Case {
    const char* what;
    std::string html;
    std::string stack;
    ErrorCode code;
  };
  // The last two cases reach the size limit differently: 1,048,577 is 1 MiB plus one byte as
  // given, while 400,000 ampersands fit as given but take 2,000,000 bytes once each is written as
  // &amp;.
  const Case cases[] = {
      {"spaces and breaks", " \t\r\n ", kStackA, ErrorCode::invalid_input},
      {"no-break space", "\u00a0", kStackA, ErrorCode::invalid_input},
      {"empty", "", kStackA, ErrorCode::invalid_input},
      {"unknown stack", "<p>x</p>", "01HNOSUCHSTACK000000000000", ErrorCode::not_found},
      {"over the bound", std::string(1'048'577, 'a'), kStackA, ErrorCode::body_too_large},
      {"grows over the bound", std::string(400'000, '&'), kStackA, ErrorCode::body_too_large},
  };
  // The coalesce gives a comparable answer even when no clock row exists yet.
  const std::string clock_before = text("SELECT coalesce((SELECT hlc FROM sync_clock), '')");
  for (const Case& c : cases) {
    NewNote in;
    in.html = c.html;
    auto r = note_create_accessor(store(), c.stack, in);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().code(), c.code) << c.what;
    if (c.code == ErrorCode::invalid_input) {
      EXPECT_EQ(r.error().detail(), "a note needs a body") << c.what;
    }
  }
  // Both checks must come before the accepted paragraph below, which does write rows.
  EXPECT_EQ(rows_everywhere(), 0);
  EXPECT_EQ(text("SELECT coalesce((SELECT hlc FROM sync_clock), '')"), clock_before);

  // Markup counts as a body, however empty it renders.
  NewNote paragraph;
  paragraph.html = "<p></p>";
  EXPECT_TRUE(note_create_accessor(store(), kStackA, paragraph));
}

TEST_F(NoteCreateTest, FailureAfterTheFirstWritesLeavesNothing) {
  NewNote in;
  in.html = "<p>#alpha and #beta</p>";
  in.hashtags = true;
  // The real resolver runs first so that tag rows exist when the error is raised; failing at once
  // would leave nothing to roll back.
  TagResolver failing = [](Connection& conn, std::span<const std::string> names, Timestamp at) -> Result<std::vector<Tag>> {
    // Make the tags, then fail: their rows must go with the note's.
    auto made = tag_resolver_ensure_by_name()(conn, names, at);
    if (!made) return made;
    return fail(CoreError::busy());
  };
  // An error returned from the callback makes store_write roll back, which is what clears the rows
  // already written.
  auto r = store_write(store(), [&](Connection& c) { return store_note_insert(c, device(), kStackA, in, failing); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::busy);
  EXPECT_EQ(rows_everywhere(), 0);
}

}  // namespace
}  // namespace quillory::notes_test
