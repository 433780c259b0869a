/*
 * Checks which fields are reported as moved away from the last-synced base without a change mark,
 * and the two value comparisons behind that. The first test starts each case from a note whose
 * file equals its base, lets the case change the row, the file, the base or the pending times, and
 * compares the resulting mask. The second feeds pairs of dates and lifecycles straight to the
 * comparisons. No store is involved; the notes are built in memory.
 */
#include "core/sync/cycle/note_differs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace quillory {
namespace {

constexpr const char* kDevice = "01J00000000000000000000DEV";
constexpr const char* kStack = "01J00000000000000000000STK";

Timestamp differs_at(int seconds) { return Timestamp{std::chrono::seconds{1'700'000'000 + seconds}}; }
// Stamps made here share one device, so two of them for the same second are equal.
Stamp stamp(int seconds) { return stamp_new(differs_at(seconds), kDevice); }

// A note whose file equals its base in every compared field; the base is a
// synced plain note with every field stamped and an html body.
LocalNote synced_note() {
  NoteFile base;
  base.id = "01J0000000000000000000NOTE";
  base.author = kDevice;
  base.body = {stamp(1), SyncBody{std::string("<p>a</p>")}, {}};
  base.stack = {stamp(1), kStack, {}};
  base.pin = {stamp(1), PinState{false, 1.5}, {}};
  base.color = {stamp(1), PaperColor::blue, {}};
  base.tags = {stamp(1), {"a", "b"}, {}};
  base.lifecycle = {stamp(1), Lifecycle{}, {}};
  // The rule has a day of the month and no weekday, so a case can clear the day and leave the rest
  // of the rule alike.
  base.dates = {stamp(1), NoteDates{differs_at(9), std::nullopt, Repeat{RepeatUnit::month, 1, std::nullopt, 3}}, {}};
  base.kind = {stamp(1), Kind::todo, {}};
  base.show_more = {stamp(1), true, {}};

  LocalNote note;
  note.row.emplace();
  // The comparison reads the body stamp from the row, not from the file. Without this line every
  // case would report the body.
  note.row->body_stamp = stamp(1);
  // The file and the base are separate copies, so a case that changes one leaves the other as it
  // was.
  note.file = base;
  note.base = base;
  return note;
}

// An expected value of 0 means compared and found equal, while nullopt means that the row, the
// base or the file was missing and nothing could be compared.
struct DiffersCase {
  const char* name;
  std::function<void(LocalNote&)> change;
  std::optional<std::uint32_t> expected;
};

TEST(SyncNoteDiffers, AnswersTheFieldsChangedWithoutAMark) {
  const DiffersCase cases[] = {
      {"nothing changed", [](LocalNote&) {}, 0u},
      {"no row", [](LocalNote& n) { n.row.reset(); }, std::nullopt},
      {"no base", [](LocalNote& n) { n.base.reset(); }, std::nullopt},
      {"no file", [](LocalNote& n) { n.file.reset(); }, std::nullopt},
      {"every field changed",
       [](LocalNote& n) {
         NoteFile& f = *n.file;
         // The body is reported through the row's stamp, here second 2 against second 1 in the
         // base. The other eight fields are changed by value.
         n.row->body_stamp = stamp(2);
         f.stack.value = "01J00000000000000000000OTH";
         f.pin.value.pinned = true;
         f.color.value.reset();
         f.tags.value.pop_back();
         f.lifecycle.value.archived_at = differs_at(3);
         f.dates.value.checked_at = differs_at(3);
         f.kind.value.reset();
         f.show_more.value = false;
       },
       sync_field::all},
      {"a marked field is never reported",
       [](LocalNote& n) {
         n.file->pin.value.pinned = true;
         n.file->lifecycle.value.deleted_at = differs_at(4);
         // Slot 2 is the pending time of the pin. The changed pin therefore drops out of the mask,
         // while the lifecycle, changed without a mark, stays in it.
         n.pending.fields[2] = differs_at(5);
       },
       sync_field::lifecycle},
      {"body text changed under the same stamp",
       [](LocalNote& n) { n.file->body.value = std::string("<p>other</p>"); }, 0u},
      {"body stamp of the row differs in device only",
       [](LocalNote& n) { n.row->body_stamp->device = "01J00000000000000000000ZZZ"; }, sync_field::body},
      {"row without a body stamp", [](LocalNote& n) { n.row->body_stamp.reset(); }, sync_field::body},
      {"sealed since the base", [](LocalNote& n) { n.file->body.value = SealedBody{}; }, sync_field::body},
      {"unsealed since the base",
       [](LocalNote& n) {
         // A withdrawn body counts as closed and a missing body value does not. The stamps still
         // match, so this difference alone reports the body.
         n.base->body.value = BodyWithdrawn{};
         n.file->body.value = std::monostate{};
       },
       sync_field::body},
      {"tags reordered", [](LocalNote& n) { n.file->tags.value = {"b", "a"}; }, sync_field::tags},
      {"tags differing in case", [](LocalNote& n) { n.file->tags.value = {"A", "b"}; }, sync_field::tags},
      {"day of month set on one side only",
       [](LocalNote& n) { n.file->dates.value.repeat->dayOfMonth.reset(); }, sync_field::dates},
      {"repeat gone", [](LocalNote& n) { n.file->dates.value.repeat.reset(); }, sync_field::dates},
      {"lifecycle differing in tombstone only", [](LocalNote& n) { n.file->lifecycle.value.tombstone = true; },
       sync_field::lifecycle},
      {"a NaN sort differs even from a NaN",
       [](LocalNote& n) {
         // Both sides get the same NaN, and the pin is still reported, because a NaN is unequal
         // even to itself.
         n.base->pin.value.sort = std::numeric_limits<double>::quiet_NaN();
         n.file->pin.value.sort = std::numeric_limits<double>::quiet_NaN();
       },
       sync_field::pin},
      {"unstamped base fields beside an html body: only stack and lifecycle count",
       [](LocalNote& n) {
         // The base keeps its html body, so an unstamped field in it is taken as saying nothing,
         // and six of the eight changes below are dropped. Stack and lifecycle need no stamp in
         // the base, and clearing theirs as well proves it.
         NoteFile& b = *n.base;
         for (auto* s : {&b.stack.stamp, &b.pin.stamp, &b.color.stamp, &b.tags.stamp, &b.lifecycle.stamp,
                         &b.dates.stamp, &b.kind.stamp, &b.show_more.stamp}) {
           s->reset();
         }
         NoteFile& f = *n.file;
         f.stack.value = "01J00000000000000000000OTH";
         f.pin.value.pinned = true;
         f.color.value = PaperColor::pink;
         f.tags.value = {};
         f.lifecycle.value.archived_at = differs_at(3);
         f.dates.value = {};
         f.kind.value = Kind::note;
         f.show_more.value = false;
       },
       sync_field::stack | sync_field::lifecycle},
      {"unstamped base fields beside no body value all count",
       [](LocalNote& n) {
         // Without a body value the base is that of a plain note, and its unstamped fields count
         // after all. The body itself is not reported: the row's stamp still matches, and neither
         // side is closed.
         NoteFile& b = *n.base;
         b.body.value = std::monostate{};
         n.file->body.value = std::string("<p>a</p>");
         for (auto* s : {&b.pin.stamp, &b.color.stamp, &b.tags.stamp, &b.dates.stamp, &b.kind.stamp,
                         &b.show_more.stamp}) {
           s->reset();
         }
         NoteFile& f = *n.file;
         f.pin.value.sort = 2.0;
         f.color.value = PaperColor::pink;
         f.tags.value = {};
         f.dates.value.due_at.reset();
         f.kind.value = std::nullopt;
         f.show_more.value = false;
       },
       sync_field::pin | sync_field::color | sync_field::tags | sync_field::dates | sync_field::kind |
           sync_field::show_more},
      {"not compared: stamps, other members and the record's own fields",
       [](LocalNote& n) {
         // Only values count, so new stamps on an unchanged pin or body leave the mask at 0. The
         // body stamp changed here is the file's; the row's stays at second 1 and still matches
         // the base.
         NoteFile& f = *n.file;
         f.author = "01J00000000000000000000ZZZ";
         f.from_claude = true;
         f.conflict_of = "01J00000000000000000000ZZZ";
         f.created_at = differs_at(7);
         f.vv[kDevice] = differs_at(7);
         f.held = {stamp(7)};
         f.pin.stamp = stamp(7);
         f.tags.other["x"] = 1;
         f.other["y"] = 2;
         f.body.stamp = stamp(7);
       },
       0u},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh note, so no change carries over to the next one.
    LocalNote note = synced_note();
    c.change(note);
    EXPECT_EQ(sync_note_differs(note), c.expected) << c.name;
  }
}

TEST(SyncNoteDiffers, ComparesTimesAsInstantsAndRulesMemberByMember) {
  // A rule for every second week on Friday; the unequal rules below differ from it in exactly one
  // member.
  const Repeat weekly{RepeatUnit::week, 2, DayOfWeek::friday, std::nullopt};
  struct Case {
    const char* name;
    NoteDates a, b;
    bool equal;
  };
  const Case cases[] = {
      {"all none", {}, {}, true},
      {"same due and rule", {differs_at(1), std::nullopt, weekly}, {differs_at(1), std::nullopt, weekly}, true},
      {"due on one side", {differs_at(1), std::nullopt, std::nullopt}, {}, false},
      {"checked at another instant", {std::nullopt, differs_at(1), std::nullopt}, {std::nullopt, differs_at(2), std::nullopt},
       false},
      {"weekday on one side",
       {differs_at(1), std::nullopt, weekly},
       {differs_at(1), std::nullopt, Repeat{RepeatUnit::week, 2, std::nullopt, std::nullopt}},
       false},
      {"another every",
       {differs_at(1), std::nullopt, weekly},
       {differs_at(1), std::nullopt, Repeat{RepeatUnit::week, 3, DayOfWeek::friday, std::nullopt}},
       false},
      {"another unit",
       {differs_at(1), std::nullopt, weekly},
       {differs_at(1), std::nullopt, Repeat{RepeatUnit::weekday, 2, DayOfWeek::friday, std::nullopt}},
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dates_equal(c.a, c.b), c.equal) << c.name;
    // The comparison also runs with the sides swapped, so a value that is present on one side only
    // is tried both ways round.
    EXPECT_EQ(dates_equal(c.b, c.a), c.equal) << c.name;
  }

  EXPECT_TRUE(lifecycle_equal({differs_at(1), differs_at(2), true}, {differs_at(1), differs_at(2), true}));
  // Each unequal pair differs in one member alone: a deletion time on one side, another archive
  // time, then the tombstone flag. A comparison that skipped any of the three would fail here.
  EXPECT_FALSE(lifecycle_equal({differs_at(1), std::nullopt, false}, {differs_at(1), differs_at(2), false}));
  EXPECT_FALSE(lifecycle_equal({differs_at(1), std::nullopt, false}, {differs_at(2), std::nullopt, false}));
  EXPECT_FALSE(lifecycle_equal({}, {std::nullopt, std::nullopt, true}));
}

}  // namespace
}  // namespace quillory
