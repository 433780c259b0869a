/*
 * Pins down the conflict copy of a note: how its id is derived, which fields change and which
 * carry over, and when the tag is added. The tests start from one fully filled version and one
 * losing body, and alter a single input at a time. The fixed ids matter beyond this test: PCs find
 * the same copy only while they derive the same id.
 */
#include "core/sync/cycle/conflict_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quillory {
namespace {

constexpr const char* kNote = "01HZZZZZZZZZZZZZZZZZZZZZN1";
constexpr const char* kDevA = "0000000000000000000000000A";

// Dereferences the parsed time unchecked, so the texts given here must be valid stamps.
Stamp stamp_at(const char* text) { return stamp_new(*time_stamp_from_text(text), kDevA); }

// Filled so that a wrong copy shows: a held stamp, a deletion and a tombstone that must go, and an
// archive date, version vector and unknown key that must stay. Each stamped part has its own time,
// so mixed-up stamps are noticed too.
NoteFile version() {
  NoteFile v;
  v.id = kNote;
  v.author = "someone";
  v.vv = {{kDevA, *time_stamp_from_text("2025-03-01T09:00:00.000Z")}};
  v.body = {stamp_at("2025-03-01T08:00:00.000Z"), std::string("<p>kept</p>"), {}};
  v.tags = {stamp_at("2025-03-01T07:00:00.000Z"), {"work"}, {}};
  v.held = {stamp_at("2025-03-01T06:00:00.000Z")};
  v.lifecycle = {stamp_at("2025-03-01T05:00:00.000Z"),
                 Lifecycle{.archived_at = *time_stamp_from_text("2025-02-01T00:00:00.000Z"),
                           .deleted_at = *time_stamp_from_text("2025-03-01T05:00:00.000Z"),
                           .tombstone = true},
                 {}};
  v.other = {{"future", 1}};
  return v;
}

Stamped<SyncBody> losing_body() {
  return {stamp_at("2025-03-01T09:15:02.417Z"), std::string("<p>lost</p>"), {{"extra", true}}};
}

TEST(ConflictCopy, IdIsDerivedFromTheNoteIdAndTheBodyStamp) {
  // The first ten characters hold the body stamp's time: 01JN8FSNWH is 1740820502417 ms, or
  // 09:15:02.417 on 1 March 2025. The other sixteen come from the SHA-256 of note id, device and
  // stamp text.
  EXPECT_EQ(make_conflict_copy(version(), losing_body()).id, "01JN8FSNWH5W5ZBC7BGZSWA60T");

  // No stamp: time part zero, the note id and both separators still hashed.
  Stamped<SyncBody> unstamped = losing_body();
  unstamped.stamp.reset();
  EXPECT_EQ(make_conflict_copy(version(), unstamped).id, "0000000000WX52Q87BQ1B566FK");

  // The rest of the version plays no part; the body's stamp does.
  NoteFile other = version();
  other.author = "someone else";
  other.body.value = std::string("<p>different</p>");
  EXPECT_EQ(make_conflict_copy(other, losing_body()).id, make_conflict_copy(version(), losing_body()).id);
  Stamped<SyncBody> later = losing_body();
  // One millisecond is the smallest step the id's time part can show; the hashed stamp text
  // changes with it.
  later.stamp->hlc += std::chrono::milliseconds{1};
  EXPECT_NE(make_conflict_copy(version(), later).id, make_conflict_copy(version(), losing_body()).id);
}

TEST(ConflictCopy, IsTheVersionWithTheBodyTaggedUndeletedAndPointingBack) {
  const NoteFile v = version();
  const NoteFile copy = make_conflict_copy(v, losing_body());

  // Starts from the whole version and alters only what a copy may change, so a field lost or added
  // by mistake breaks the equality. The id is taken from the copy itself, as the test above covers
  // it.
  NoteFile want = v;
  want.id = copy.id;
  want.conflict_of = kNote;
  want.body = losing_body();
  want.tags.value = {"work", "conflict"};
  want.held.clear();
  want.lifecycle.value.deleted_at.reset();
  want.lifecycle.value.tombstone = false;
  EXPECT_EQ(copy, want);
  EXPECT_EQ(make_conflict_copy(v, losing_body()), copy);

  // A copy of a copy points at the copy.
  EXPECT_EQ(make_conflict_copy(copy, losing_body()).conflict_of, copy.id);
}

TEST(ConflictCopy, AddsTheTagOnlyWhenNoSpellingOfItIsThere) {
  struct Case {
    std::vector<std::string> tags;
    std::vector<std::string> want;
  };
  // A tag matches after trimming and without regard to case, and is then left in its own spelling.
  // "conflicts" is a different word, so the tag is still added, at the end.
  const Case cases[] = {
      {{}, {"conflict"}},
      {{"Conflict"}, {"Conflict"}},
      {{" CONFLICT\t"}, {" CONFLICT\t"}},
      {{"conflicts", "a"}, {"conflicts", "a", "conflict"}},
  };
  for (const Case& c : cases) {
    NoteFile v = version();
    v.tags.value = c.tags;
    const NoteFile copy = make_conflict_copy(v, losing_body());
    EXPECT_EQ(copy.tags.value, c.want);
    // Adding the tag does not restamp the list: it keeps the version's own tag stamp.
    EXPECT_EQ(copy.tags.stamp, v.tags.stamp);
  }
}

}  // namespace
}  // namespace quillory
