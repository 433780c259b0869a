/*
 * Drives note updates through the accessor and checks both the returned note and what the tables
 * hold afterwards. The tests go from single fields and their log masks to refusals, repeating due
 * times and competing body edits. Most build on the note left by the previous step in the same
 * test, so the order of the patches matters. Refusals go through expect_refused, which compares
 * the store before and after.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/notes/note_tags.h"
#include "core/notes/note_update.h"
#include "core/notes/notes_test_fixture.h"

namespace quillory::notes_test {
namespace {

using namespace std::chrono_literals;

// The weekday stays empty on purpose: the due-time test expects the rule to come back equal to
// this one, so completing it from the due time must not fill the weekday in.
Repeat weekly() { return Repeat{.unit = RepeatUnit::week, .every = 1, .weekday = std::nullopt, .dayOfMonth = std::nullopt}; }

class NoteUpdateTest : public NotesTest {
 protected:
  Result<Note> update(const std::string& id, const NotePatch& patch) { return note_update_accessor(store(), id, patch); }
  // For patches that should succeed. A failure is reported without ending the test, and an empty
  // Note is returned; use update when the error itself is to be examined.
  Note updated(const std::string& id, const NotePatch& patch) {
    auto r = update(id, patch);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Note{};
  }
  // Row counts alone would miss a column changed in place, so the note's modified_at is compared
  // as well. For an unknown id both readings are the text "<null>" and still match.
  void expect_refused(const std::string& id, const NotePatch& patch, ErrorCode code, const std::string& sentence) {
    const auto before = rows_everywhere();
    const auto modified = text("SELECT modified_at FROM notes WHERE id = ?1", {id});
    auto r = update(id, patch);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), code);
    EXPECT_EQ(r.error().detail(), sentence);
    EXPECT_EQ(rows_everywhere(), before);
    EXPECT_EQ(text("SELECT modified_at FROM notes WHERE id = ?1", {id}), modified);
  }
};

TEST_F(NoteUpdateTest, ChangeRowMaskNamesTheGroupsTouched) {
  struct Case {
    const char* what;
    NotePatch patch;
    std::int64_t fields;
  };
  NotePatch color_due;
  color_due.color = Patch<PaperColor>::set(PaperColor::blue);
  color_due.due_at = Patch<Timestamp>::set(time_now_ms() + 24h);
  NotePatch html;
  html.html = "<p>new text</p>";
  NotePatch detect;
  detect.detect_kind = true;
  NotePatch kind;
  kind.kind = Kind::code;
  NotePatch checked;
  checked.checked = true;
  // The first case sums two groups: colour 8 and dates 64 give 72. Detecting a kind and choosing
  // one share 128, and ticking counts as dates.
  const Case cases[] = {{"color and due", color_due, 72}, {"html", html, 1}, {"detect", detect, 128},
                        {"kind", kind, 128},             {"checked", checked, 64}};
  for (const Case& c : cases) {
    // A new note for each case keeps the log at two rows, the creation and the patch, so index 1
    // is the patch under test.
    Note n = create("<p>start</p>");
    Note after = updated(n.id, c.patch);
    auto log = changes(n.id);
    ASSERT_EQ(log.size(), 2u) << c.what;
    EXPECT_EQ(log[1].fields, c.fields) << c.what;
    EXPECT_EQ(log[1].modified_at, time_format_stamp(after.modified_at)) << c.what;
    EXPECT_EQ(after.touched_at, after.modified_at) << c.what;
    EXPECT_GT(after.modified_at, n.modified_at) << c.what;
    // Only a body change moves the body stamp.
    EXPECT_EQ(after.body_stamp != n.body_stamp, c.fields == 1) << c.what;
  }
}

TEST_F(NoteUpdateTest, AppliesEachField) {
  Note n = create("<p>start</p>");
  NotePatch p;
  p.color = Patch<PaperColor>::set(PaperColor::teal);
  p.kind = Kind::todo;
  Note a = updated(n.id, p);
  EXPECT_EQ(a.color, PaperColor::teal);
  EXPECT_EQ(a.kind, Kind::todo);
  EXPECT_EQ(a.kind_source, KindSource::manual);

  // Clearing a colour is an edit of its own, distinct from leaving the field out. Detection takes
  // over from the manual kind, and plain text yields a note.
  NotePatch again;
  again.color = Patch<PaperColor>::clear();
  again.detect_kind = true;
  Note b = updated(n.id, again);
  EXPECT_FALSE(b.color);
  EXPECT_EQ(b.kind, Kind::note);
  EXPECT_EQ(b.kind_source, KindSource::detected);

  // The kind source is detected by now, so a body edit alone may turn the note into a link. Had
  // the kind still been manual it would have stayed.
  NotePatch body;
  body.html = "<p>see https://example.com/x</p>";
  Note c = updated(n.id, body);
  ASSERT_TRUE(c.body);
  EXPECT_EQ(c.body->plain_text, "see https://example.com/x");
  EXPECT_EQ(c.kind, Kind::link);
  EXPECT_EQ(count("SELECT claude_mask FROM bodies WHERE note_id = ?1", {n.id}), 7);
}

TEST_F(NoteUpdateTest, EmptyPatchChangesNothing) {
  Note n = create("<p>start</p>");
  NotePatch only_base;
  // A base stamp that is present but empty. It does not make the patch an edit, so the note comes
  // back equal and the log keeps its creation row alone.
  only_base.base_body_stamp = std::optional<Stamp>();
  Note same = updated(n.id, only_base);
  EXPECT_EQ(same, n);
  EXPECT_EQ(changes(n.id).size(), 1u);
}

TEST_F(NoteUpdateTest, RefusesWhatCannotApplyBeforeWriting) {
  Note n = create("<p>start</p>");
  NotePatch both;
  both.kind = Kind::todo;
  both.detect_kind = true;
  expect_refused(n.id, both, ErrorCode::invalid_input, "choose a kind or detect it again, not both");

  const std::string bounds = "a repeat runs every 1 to 99 units, on a day of the month from 1 to 31";
  const std::string needs_due = "a repeat needs a due time";
  struct Case {
    std::uint8_t every;
    std::optional<std::uint8_t> day;
    bool ok;
  };
  // Values on both sides of each bound: 0 and 100 fail where 1 and 99 pass, and day 0 and 32 fail
  // where 1 and 31 pass. An absent day passes.
  const Case cases[] = {{0, std::nullopt, false}, {100, std::nullopt, false}, {1, 0, false}, {1, 32, false},
                        {1, std::nullopt, true},  {99, 31, true},             {1, 1, true}};
  for (const Case& c : cases) {
    NotePatch p;
    // A due time goes along so that a refusal can come from the bounds and not from a missing due
    // time.
    p.due_at = Patch<Timestamp>::set(time_now_ms() + 24h);
    p.repeat = Patch<Repeat>::set(Repeat{.unit = RepeatUnit::month, .every = c.every, .weekday = std::nullopt,
                                         .dayOfMonth = c.day});
    if (c.ok) {
      EXPECT_TRUE(update(n.id, p)) << int(c.every);
    } else {
      expect_refused(n.id, p, ErrorCode::invalid_input, bounds);
    }
  }

  Note undated = create("<p>no due</p>");
  NotePatch repeat_only;
  repeat_only.repeat = Patch<Repeat>::set(weekly());
  expect_refused(undated.id, repeat_only, ErrorCode::invalid_input, needs_due);
  NotePatch cleared = repeat_only;
  // Clearing the due time in the same patch counts as having none, so the answer is the same as
  // for the repeat alone.
  cleared.due_at = Patch<Timestamp>::clear();
  expect_refused(undated.id, cleared, ErrorCode::invalid_input, needs_due);

  // A body over the bound is found after the first writes; they roll back.
  NotePatch huge;
  huge.color = Patch<PaperColor>::set(PaperColor::pink);
  huge.html = std::string(400'000, '&');
  expect_refused(n.id, huge, ErrorCode::body_too_large, "");

  // The contradictory patch is reused to pin the order of checks: an unknown note answers
  // not_found before the patch is validated.
  expect_refused("01HNOSUCHNOTE0000000000000", both, ErrorCode::not_found, "");
  // A row in vault_entries is enough to make the note count as sealed; the label and blobs are
  // fillers. The colour patch would be valid otherwise, so the refusal comes from the seal.
  exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES (?1, 'L', x'00', x'00', "
       "'2026-01-01T00:00:00.000Z')",
       {undated.id});
  NotePatch color;
  color.color = Patch<PaperColor>::set(PaperColor::gray);
  expect_refused(undated.id, color, ErrorCode::already_vaulted, "");
}

TEST_F(NoteUpdateTest, DueRepeatAndTicking) {
  Note n = create("<p>water the plants</p>");
  // A due time long past shows that one tick skips all missed weeks. Ticked at noon on 10 January
  // 2024, this rule would move to 15 January at 09:00, not to 8 January.
  const Timestamp due = *time_parse_stamp("2024-01-01T09:00:00.000Z");
  NotePatch set;
  set.due_at = Patch<Timestamp>::set(due);
  set.repeat = Patch<Repeat>::set(weekly());
  Note repeating = updated(n.id, set);
  ASSERT_EQ(repeating.repeat, weekly());

  // Ticking a repeating to-do moves it to its next occurrence, unticked.
  NotePatch tick;
  tick.checked = true;
  const Timestamp before = time_now_ms();
  Note rolled = updated(n.id, tick);
  ASSERT_TRUE(rolled.due_at);
  EXPECT_GT(*rolled.due_at, before);
  EXPECT_LE(*rolled.due_at, before + 7 * 24h);
  // The distance from the first due time must be a whole number of weeks, which keeps the weekday
  // and the time of day.
  EXPECT_EQ((*rolled.due_at - due) % (7 * 24h), 0ms);
  EXPECT_FALSE(rolled.checked_at);

  // Clearing the due time takes the repeat with it.
  NotePatch clear;
  clear.due_at = Patch<Timestamp>::clear();
  Note undated = updated(n.id, clear);
  EXPECT_FALSE(undated.due_at);
  EXPECT_TRUE(scalar("SELECT repeat FROM notes WHERE id = ?1", {n.id}).is_null());

  // With the due time and repeat gone there is nothing to roll to, so the same patch now ticks the
  // note, using the stamp of the update.
  Note ticked = updated(n.id, tick);
  EXPECT_EQ(ticked.checked_at, ticked.modified_at);
  NotePatch untick;
  untick.checked = false;
  EXPECT_FALSE(updated(n.id, untick).checked_at);
}

TEST_F(NoteUpdateTest, StaleBaseStampMakesAConflictCopy) {
  add_stack(kStackB, "off");
  Note n = create("<p>original</p>", kStackB);
  // Colour, tag and origin are set first so that the copy has something to inherit. None of them
  // is in the stale patch, so finding them on the copy shows they were taken from the edited note.
  NotePatch colour;
  colour.color = Patch<PaperColor>::set(PaperColor::orange);
  ASSERT_TRUE(update(n.id, colour));
  ASSERT_TRUE(note_set_tags_accessor(store(), n.id, std::vector<std::string>{"home"}));
  exec("UPDATE notes SET origin = 'claude' WHERE id = ?1", {n.id});
  const auto notes_before = count("SELECT count(*) FROM notes");

  NotePatch stale;
  stale.html = "<p>my edit</p>";
  // One millisecond off is enough: stamps are compared for equality, so any difference makes the
  // base stale.
  stale.base_body_stamp = Stamp{n.modified_at - 1ms, device()};
  Note copy = updated(n.id, stale);
  EXPECT_NE(copy.id, n.id);
  EXPECT_EQ(copy.stack_id, kStackB);
  EXPECT_EQ(copy.color, PaperColor::orange);
  EXPECT_TRUE(copy.from_claude);
  ASSERT_EQ(copy.tags.size(), 2u);
  // Tags come back in name order, which puts the added one before "home".
  EXPECT_EQ(copy.tags[0].name, "conflict");
  EXPECT_EQ(copy.tags[1].name, "home");
  ASSERT_TRUE(copy.body);
  EXPECT_EQ(copy.body->plain_text, "my edit");
  EXPECT_EQ(text("SELECT plain_text FROM bodies WHERE note_id = ?1", {n.id}), "original");
  EXPECT_EQ(count("SELECT count(*) FROM notes"), notes_before + 1);

  // A lost race whose body is the stored one creates nothing.
  NotePatch same = stale;
  // Keeps the stale stamp and changes only the text, so the outcome rests on the body comparison.
  // The original note is returned and the note count stays put.
  same.html = "<p>original</p>";
  auto unchanged = update(n.id, same);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->id, n.id);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), notes_before + 1);

  // The current stamp wins, and no stamp at all never races.
  auto current = store_note_get(store(), n.id);
  ASSERT_TRUE(current && current->body_stamp);
  NotePatch fresh;
  fresh.html = "<p>second</p>";
  fresh.base_body_stamp = current->body_stamp;
  EXPECT_EQ(updated(n.id, fresh).body->plain_text, "second");
  NotePatch unchecked;
  unchecked.html = "<p>third</p>";
  EXPECT_EQ(updated(n.id, unchecked).body->plain_text, "third");
  EXPECT_EQ(count("SELECT count(*) FROM notes"), notes_before + 1);
}

}  // namespace
}  // namespace quillory::notes_test
