/*
 * Checks how the local picture of a note is read from the store for syncing: its row, its saved
 * base, its pending change marks and the file built from them. Most cases start from a note pinned
 * to second 0, optionally save a base, add marks at chosen seconds, then read and compare stamps
 * and version vector entries exactly. Because times are small offsets from one fixed instant, an
 * expected stamp shows which source won. Cases in a loop share one store, so each clears or
 * recreates what it depends on. The last two tests measure the written size of files with a sealed
 * body and need no store.
 */
#include "core/sync/cycle/local_note.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/store/change_log/change_log.h"
#include "core/notes/note_tags.h"
#include "core/notes/notes_test_fixture.h"
#include "core/store/records/stamp_json.h"
#include "core/sync/cycle/local_note_parts.h"
#include "core/sync/sync_note_base.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::kStackB;

// It has to pass as a ULID, because a body stamp whose device is not one is dropped when the row
// is read.
constexpr const char* kOtherAuthor = "01J00000000000000000000XYZ";
constexpr const char* kGone = "01J000000000000000000000GN";

// Offsets from a fixed instant keep the expected stamps independent of the clock, so local_at(5)
// is later than local_at(3) on every run.
Timestamp local_at(int seconds) { return Timestamp{std::chrono::seconds{1'800'000'000 + seconds}}; }
std::string text_at(int seconds) { return time_format_stamp(local_at(seconds)); }

// One change log row to insert. The fields are a bit set, so 4 | 8 marks two fields in one row;
// here 1 is the body, 4 the pin, and 511 sets the nine lowest bits. The stack defaults to the one
// the notes are created in, and only the test about a stack that stopped syncing overrides it.
struct Mark {
  ChangeOp op;
  std::uint32_t fields;
  int seconds;
  const char* stack = kStackA;
};

class LocalNoteTest : public notes_test::NotesTest {
 protected:
  // Hands back the raw result, so a test that expects the read to fail can look at the error code.
  Result<LocalNote> try_read(const std::string& id, SealedBodies mode = SealedBodies::all) {
    return store_read(store(), [&](Connection& c) { return sync_local_note_read(c, device(), id, mode); });
  }
  // A failed read is recorded as a test failure but does not stop the test; the caller then gets
  // an empty LocalNote. Tests that go on to dereference the file or the row should therefore
  // assert them first.
  LocalNote read(const std::string& id, SealedBodies mode = SealedBodies::all) {
    auto r = try_read(id, mode);
    EXPECT_TRUE(r) << r.error().display();
    return r ? std::move(*r) : LocalNote{};
  }

  // A plain note created and modified at second 0, with no body stamp and no marks.
  std::string plain_note() {
    const std::string id = create("<p>hi</p>").id;
    // With both times at second 0 and no body stamp, a field that falls back to the modified time
    // is stamped own(0), which the tests can compare exactly.
    exec("UPDATE notes SET created_at = ?2, modified_at = ?2, body_stamp = NULL WHERE id = ?1", {id, text_at(0)});
    // This empties the whole log, not only this note's rows, so marks must be added after the note
    // is made.
    exec("DELETE FROM change_log");
    return id;
  }

  // Each mark goes in with its own write, in the order given. A failed assertion here leaves only
  // this helper, not the test that called it.
  void mark(const std::string& id, const std::vector<Mark>& marks) {
    for (const Mark& m : marks) {
      auto r = store_write(store(), [&](Connection& c) {
        return change_log_insert(c, id, m.stack, m.op, m.fields, device(), local_at(m.seconds));
      });
      ASSERT_TRUE(r) << r.error().display();
    }
  }

  void save_base(const NoteFile& file) {
    auto r = store_write(store(), [&](Connection& c) { return sync_note_base_save(c, kStackA, file); });
    ASSERT_TRUE(r) << r.error().display();
  }

  // The note's own file saved as its base, as after a push.
  void synced(const std::string& id) {
    LocalNote n = read(id);
    ASSERT_TRUE(n.file);
    save_base(*n.file);
  }

  // The stamp this PC would give a change made at that second.
  Stamp own(int seconds) { return stamp_new(local_at(seconds), device()); }
};

// A version of a note that is gone here, as another PC wrote it.
NoteFile foreign_version(bool tombstone) {
  // Body, stack, tags and lifecycle carry the other device's stamp at second 1, while the
  // remaining fields stay unstamped. A field that this PC takes over therefore shows both a new
  // device and a later time. For a tombstone the lifecycle gets a time as well as the flag.
  NoteFile f;
  f.id = kGone;
  f.author = kOtherAuthor;
  f.vv = {{kOtherAuthor, local_at(1)}};
  f.body = {stamp_new(local_at(1), kOtherAuthor), SyncBody{std::string("<p>x</p>")}, {}};
  f.stack = {stamp_new(local_at(1), kOtherAuthor), kStackA, {}};
  f.tags = {stamp_new(local_at(1), kOtherAuthor), {"t"}, {}};
  f.lifecycle = {stamp_new(local_at(1), kOtherAuthor), Lifecycle{std::nullopt, tombstone ? std::optional(local_at(1)) : std::nullopt,
                                                     tombstone},
                 {}};
  return f;
}

// Without a row the file can come only from the base and the marks. A live base needs a deletion
// mark before it yields a file; with field marks alone there is none. A tombstoned base yields a
// file with or without marks.
TEST_F(LocalNoteTest, NoteWithoutARow) {
  struct Case {
    const char* name;
    std::optional<NoteFile> base;
    std::vector<Mark> marks;
    // Gets the base as it was read back from the store, not the one the case saved, so the
    // expectation builds on the same object the file was derived from.
    std::function<std::optional<NoteFile>(const NoteFile* base)> expected;
  };
  const Case cases[] = {
      {"nothing at all", std::nullopt, {}, [](const NoteFile*) { return std::nullopt; }},
      {"a live base", foreign_version(false), {{ChangeOp::upsert, 4, 5}}, [](const NoteFile*) { return std::nullopt; }},
      {"a tombstoned base gains the newest field mark",
       foreign_version(true),
       {{ChangeOp::upsert, 4, 5}, {ChangeOp::upsert, 1, 3}},
       [this](const NoteFile* base) {
         // The marks are at 5 and 3, and the newer one sets this PC's vector entry to 5. No field
         // is restamped, since the note stays a tombstone.
         NoteFile f = *base;
         f.vv[device()] = local_at(5);
         return std::optional(f);
       }},
      {"a tombstoned base without marks", foreign_version(true), {}, [](const NoteFile* base) {
         return std::optional(*base);
       }},
      {"a deletion without a base: a blank tombstone",
       std::nullopt,
       {{ChangeOp::remove, 0, 3}, {ChangeOp::upsert, 16, 6}},
       [this](const NoteFile*) {
         // The lifecycle takes the time of the deletion, 3. The later field mark at 6 raises only
         // the vector entry, so the two times differ.
         NoteFile f;
         f.id = kGone;
         f.author = device();
         f.lifecycle = {own(3), Lifecycle{std::nullopt, local_at(3), true}, {}};
         f.vv = {{device(), local_at(6)}};
         return std::optional(f);
       }},
      {"a deletion over a base: a newer body mark takes the body",
       foreign_version(false),
       {{ChangeOp::remove, 511, 3}, {ChangeOp::upsert, 1, 4}},
       [this](const NoteFile* base) {
         // The body mark at 4 is later than the base's body stamp at 1, so the body becomes this
         // PC's, stamped 4 and without a value. The vector takes 4, the newest of the marks at 3
         // and 4, and keeps the other device's entry.
         NoteFile f = *base;
         f.author = device();
         f.lifecycle = {own(3), Lifecycle{std::nullopt, local_at(3), true}, {}};
         f.body = {own(4), SyncBody{}, {}};
         f.vv[device()] = local_at(4);
         return std::optional(f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases all use the same id, so marks or a base left from the previous case would change
    // the outcome of the next.
    exec("DELETE FROM change_log");
    exec("DELETE FROM sync_note");
    if (c.base) save_base(*c.base);
    mark(kGone, c.marks);
    LocalNote n = read(kGone);
    EXPECT_FALSE(n.row);
    EXPECT_EQ(n.base.has_value(), c.base.has_value());
    EXPECT_EQ(n.file, c.expected(n.base ? &*n.base : nullptr));
  }
}

// A deletion must not carry the old content along: an HTML body loses its value, and a sealed one
// turns into a withdrawn body. In both cases the stamp stays, so other versions can still tell
// which body was erased.
TEST_F(LocalNoteTest, DeletionRecordErasesTheBaseBody) {
  NoteFile sealed = foreign_version(false);
  sealed.body.value = SealedBody{"k", {1}, {2}, {3}, {4}, {}};
  struct Case {
    const char* name;
    NoteFile base;
    SyncBody body;
  };
  const Case cases[] = {
      {"html", foreign_version(false), SyncBody{}},
      {"sealed", sealed, SyncBody{BodyWithdrawn{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM change_log");
    exec("DELETE FROM sync_note");
    save_base(c.base);
    // A body mark older than the base's body stamp leaves that stamp alone.
    mark(kGone, {{ChangeOp::remove, 511, 3}, {ChangeOp::upsert, 1, 0}});
    LocalNote n = read(kGone);
    ASSERT_TRUE(n.file);
    EXPECT_EQ(n.file->body.value, c.body);
    // The deletion mark at 3 has the body bit set in 511 and is later than the base's stamp at 1,
    // yet the body keeps the base's stamp. Only a separate body mark can take the body, and the
    // one here, at 0, is too old.
    EXPECT_EQ(n.file->body.stamp, stamp_new(local_at(1), kOtherAuthor));
    EXPECT_TRUE(n.file->body.other.empty());
  }
}

// With neither a base nor marks there is no record of when a single field changed, so the modified
// time stands in for all of them.
TEST_F(LocalNoteTest, NeverSyncedNoteStampsEveryFieldWithItsModifiedTime) {
  const std::string id = plain_note();
  // The due time is set to second 50, well after the modified time, to show that a field's value
  // has no influence on its stamp.
  exec("UPDATE notes SET color = 'pink', due_at = ?2 WHERE id = ?1", {id, text_at(50)});
  LocalNote n = read(id);
  ASSERT_TRUE(n.row && n.file);
  EXPECT_FALSE(n.base);
  EXPECT_FALSE(n.pending.any());
  const NoteFile& f = *n.file;
  EXPECT_EQ(f.id, id);
  EXPECT_EQ(f.author, device());
  EXPECT_EQ(f.created_at, local_at(0));
  EXPECT_EQ(f.body.value, SyncBody{std::string("<p>hi</p>")});
  EXPECT_EQ(f.stack.value, kStackA);
  EXPECT_EQ(f.color.value, PaperColor::pink);
  EXPECT_EQ(f.dates.value.due_at, local_at(50));
  // The list has to name each stamped field of the file; a field added to the format but not here
  // would go unchecked.
  for (const auto* s : {&f.body.stamp, &f.stack.stamp, &f.pin.stamp, &f.color.stamp, &f.tags.stamp,
                        &f.lifecycle.stamp, &f.dates.stamp, &f.kind.stamp, &f.show_more.stamp}) {
    EXPECT_EQ(*s, own(0));
  }
  EXPECT_EQ(f.vv, (VersionVector{{device(), local_at(0)}}));

  // The row's own body stamp stands, and its device enters the vector.
  exec("UPDATE notes SET body_stamp = ?2 WHERE id = ?1", {id, stamp_to_column_text(stamp_new(local_at(9), kOtherAuthor))});
  n = read(id);
  EXPECT_EQ(n.file->body.stamp, stamp_new(local_at(9), kOtherAuthor));
  // The other fields still fall back to the modified time, so this PC's entry stays at 0 beside
  // the other device's entry at 9.
  EXPECT_EQ(n.file->vv, (VersionVector{{device(), local_at(0)}, {kOtherAuthor, local_at(9)}}));
}

// A field gets a new stamp only if its value differs from the base and a mark names that field. If
// either is lacking, the base's stamp and its unknown members stay. A deletion mark counts for the
// lifecycle even when its field bits are 0.
TEST_F(LocalNoteTest, MarkedAndUnmarkedFieldsAgainstTheBase) {
  enum class Field { pin, color, lifecycle };
  struct Case {
    const char* name;
    const char* update;  // run on the note after the base was saved
    std::vector<Mark> marks;
    Field field;
    std::optional<int> new_stamp;  // none: the base's stamp and other members stay
  };
  const Case cases[] = {
      {"marked, value back at the base's", nullptr, {{ChangeOp::upsert, 4, 5}}, Field::pin, std::nullopt},
      {"marked and changed: the newest mark",
       "UPDATE notes SET pinned = 1",
       {{ChangeOp::upsert, 4, 7}, {ChangeOp::upsert, 4 | 8, 5}},
       Field::pin,
       7},
      {"changed without a mark", "UPDATE notes SET color = 'teal'", {}, Field::color, std::nullopt},
      {"changed, another field marked", "UPDATE notes SET color = 'teal'", {{ChangeOp::upsert, 16, 5}},
       Field::color, std::nullopt},
      {"a mark with no fields", "UPDATE notes SET pinned = 1", {{ChangeOp::upsert, 0, 6}}, Field::pin,
       std::nullopt},
      {"a deletion mark with no fields marks the lifecycle",
       "UPDATE notes SET archived_at = '2027-01-01T00:00:00.000Z'",
       {{ChangeOp::remove, 0, 6}},
       Field::lifecycle,
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM sync_note");
    const std::string id = plain_note();
    {
      LocalNote first = read(id);
      NoteFile base = *first.file;
      // The extra member makes the origin of a field visible: it survives when the field is taken
      // over from the base and disappears when the field is stamped anew.
      for (JsonMembers* m : {&base.pin.other, &base.color.other, &base.lifecycle.other}) (*m)["extra"] = 1;
      save_base(base);
    }
    // The updates in the table have no WHERE clause, so it is added here. Notes of earlier cases
    // are still in the store and must stay untouched.
    if (c.update) exec(std::string(c.update) + " WHERE id = ?1", {id});
    mark(id, c.marks);

    LocalNote n = read(id);
    ASSERT_TRUE(n.file && n.base);
    const NoteFile& f = *n.file;
    // The three fields have different value types, but their stamp and other members share types,
    // so a tie of just those two lets one pair of checks serve every case.
    const auto& [stamp, other] = c.field == Field::pin     ? std::tie(f.pin.stamp, f.pin.other)
                                 : c.field == Field::color ? std::tie(f.color.stamp, f.color.other)
                                                           : std::tie(f.lifecycle.stamp, f.lifecycle.other);
    EXPECT_EQ(stamp, c.new_stamp ? own(*c.new_stamp) : own(0));
    EXPECT_EQ(other.empty(), c.new_stamp.has_value());

    // Marks without fields add no time; the base's own time stays the floor.
    Timestamp newest = local_at(0);
    for (const Mark& m : c.marks) {
      // The marks at 7 and 5 give 7. A field mark at 6 with no bits is skipped and leaves 0, while
      // a deletion mark at 6 with no bits counts and gives 6.
      if (m.fields != 0 || m.op == ChangeOp::remove) newest = std::max(newest, local_at(m.seconds));
    }
    EXPECT_EQ(f.vv.at(device()), newest);
  }
}

// Some column values are dropped or changed on the way into the file. Each case alters a fresh
// note and then looks at the row, the file or both, which shows at which of the two a value is
// lost.
TEST_F(LocalNoteTest, RowValuesAsTheFileCarriesThem) {
  struct Case {
    const char* name;
    const char* update;
    // Called only after the row and the file have been asserted, so a check may dereference both.
    std::function<void(const LocalNote&)> check;
  };
  const Case cases[] = {
      {"a repeat without a due time is not carried",
       "UPDATE notes SET repeat = '{\"unit\":\"week\",\"every\":2,\"weekday\":null,\"dayOfMonth\":null}'",
       [](const LocalNote& n) {
         // The repeat is already missing from the row as read, not just from the file, so code
         // that compares the two sees no difference.
         EXPECT_FALSE(n.row->repeat);
         EXPECT_EQ(n.file->dates.value, NoteDates{});
       }},
      {"a repeat with a due time is",
       "UPDATE notes SET due_at = '2027-01-01T00:00:00.000Z', "
       "repeat = '{\"unit\":\"week\",\"every\":2,\"weekday\":null,\"dayOfMonth\":null}'",
       [](const LocalNote& n) {
         EXPECT_EQ(n.file->dates.value.repeat, (Repeat{RepeatUnit::week, 2, std::nullopt, std::nullopt}));
       }},
      {"a repeat out of bounds is none",
       "UPDATE notes SET due_at = '2027-01-01T00:00:00.000Z', "
       "repeat = '{\"unit\":\"week\",\"every\":100,\"weekday\":null,\"dayOfMonth\":null}'",
       [](const LocalNote& n) { EXPECT_FALSE(n.file->dates.value.repeat); }},
      {"a detected kind travels as none", "UPDATE notes SET kind = 'todo', kind_source = 'detected'",
       [](const LocalNote& n) { EXPECT_EQ(n.file->kind.value, std::nullopt); }},
      {"a manual kind travels", "UPDATE notes SET kind = 'todo', kind_source = 'manual'",
       [](const LocalNote& n) { EXPECT_EQ(n.file->kind.value, Kind::todo); }},
      {"a body stamp of a device that is no ULID is none",
       "UPDATE notes SET body_stamp = '{\"hlc\":\"2027-01-01T00:00:00.000Z\",\"device\":\"laptop\"}'",
       [this](const LocalNote& n) {
         EXPECT_FALSE(n.row->body_stamp);
         // Once the unusable stamp is dropped, the body falls back to the modified time like any
         // other field without a stamp.
         EXPECT_EQ(n.file->body.stamp, own(0));
       }},
      {"pin, show more and origin",
       "UPDATE notes SET pinned = 1, sort = 2.5, show_more = 1, origin = 'claude'",
       [](const LocalNote& n) {
         EXPECT_EQ(n.file->pin.value, (PinState{true, 2.5}));
         EXPECT_TRUE(n.file->show_more.value);
         EXPECT_TRUE(n.file->from_claude);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = plain_note();
    exec(std::string(c.update) + " WHERE id = ?1", {id});
    LocalNote n = read(id);
    ASSERT_TRUE(n.row && n.file);
    c.check(n);
  }
}

TEST_F(LocalNoteTest, TagNamesInTheStoreOrder) {
  const std::string id = plain_note();
  // Given out of order on purpose: the names must come back as Alpha, beta, zeta, not in the order
  // they were set.
  const std::vector<std::string> names{"zeta", "Alpha", "beta"};
  auto r = note_set_tags_accessor(store(), id, names);
  ASSERT_TRUE(r) << r.error().display();
  // Clears whatever setting the tags may have logged, so the read starts without pending marks.
  exec("DELETE FROM change_log");
  LocalNote n = read(id);
  EXPECT_EQ(n.row->tag_names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(n.file->tags.value, n.row->tag_names);
}

// The mode decides whether a sealed body leaves this PC. With foreign_only it travels only if
// another device stamped it, so a body without a stamp counts as this PC's own. With all it also
// needs a label, and with all_labels_optional it does not. A missing or empty key id withdraws the
// body even in the modes that would otherwise let it travel.
TEST_F(LocalNoteTest, SealedBodies) {
  struct Case {
    const char* name;
    SealedBodies mode;
    const char* body_device;  // the row's body stamp; null for none, "own" for this PC
    const char* key_id;
    bool labels;
    // The two withdrawn outcomes differ in the rest of the file: kept leaves the other fields as
    // the row has them, cleared resets them to blank values without stamps.
    enum { sealed, sealed_no_labels, withdrawn_kept, withdrawn_cleared } expect;
  };
  const Case cases[] = {
      {"withdraw keeps the other fields", SealedBodies::withdraw, "own", "k1", true, Case::withdrawn_kept},
      {"foreign only, own body", SealedBodies::foreign_only, "own", "k1", true, Case::withdrawn_cleared},
      {"foreign only, no body stamp", SealedBodies::foreign_only, nullptr, "k1", true, Case::withdrawn_cleared},
      {"foreign only, foreign body", SealedBodies::foreign_only, kOtherAuthor, "k1", true, Case::sealed},
      {"all", SealedBodies::all, "own", "k1", true, Case::sealed},
      {"all, no label", SealedBodies::all, "own", "k1", false, Case::withdrawn_cleared},
      {"labels optional, no label", SealedBodies::all_labels_optional, "own", "k1", false, Case::sealed_no_labels},
      {"all, empty key id", SealedBodies::all, "own", "", true, Case::withdrawn_cleared},
      {"labels optional, no key id", SealedBodies::all_labels_optional, "own", nullptr, true,
       Case::withdrawn_cleared},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = plain_note();
    exec("UPDATE notes SET pinned = 1, color = 'pink', show_more = 1, origin = 'claude', kind = 'todo', "
         "kind_source = 'manual', due_at = '2027-01-01T00:00:00.000Z' WHERE id = ?1",
         {id});
    // The content now lives in vault_entries alone, so the plain body made with the note has to go
    // for the row to be a sealed one.
    exec("DELETE FROM bodies WHERE note_id = ?1", {id});
    std::optional<Stamp> body_stamp;
    // The stamp is at second 2, apart from the modified time at 0, so the check below can tell a
    // body stamp taken from the row from the fallback.
    if (c.body_device) body_stamp = stamp_new(local_at(2), std::string(c.body_device) == "own" ? device() : c.body_device);
    exec("UPDATE notes SET body_stamp = ?2 WHERE id = ?1",
         {id, body_stamp ? SqlValue(stamp_to_column_text(*body_stamp)) : SqlValue()});
    const Bytes label_nonce{7, 7}, label_ct{8, 8, 8};
    // The label nonce and the label ciphertext are either both set or both null, which is what the
    // cases mean by having a label.
    exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at, key_id, label_nonce, label_ct) "
         "VALUES (?1, '', ?2, ?3, ?4, ?5, ?6, ?7)",
         {id, Bytes{1, 2}, Bytes{3, 4, 5}, text_at(0), c.key_id ? SqlValue(std::string(c.key_id)) : SqlValue(),
          c.labels ? SqlValue(label_nonce) : SqlValue(), c.labels ? SqlValue(label_ct) : SqlValue()});

    LocalNote n = read(id, c.mode);
    ASSERT_TRUE(n.row && n.file);
    EXPECT_TRUE(n.row->sealed);
    const NoteFile& f = *n.file;
    // These three stamps hold in every case, so a withdrawn body still says which body it stands
    // for, and a cleared file still carries its stack and lifecycle.
    EXPECT_EQ(f.body.stamp, body_stamp ? body_stamp : own(0));
    EXPECT_EQ(f.stack.stamp, own(0));
    EXPECT_EQ(f.lifecycle.stamp, own(0));
    switch (c.expect) {
      case Case::sealed:
      // The braces give s its own scope; without them the later case labels would jump past its
      // initialization, which does not compile.
      case Case::sealed_no_labels: {
        const auto* s = std::get_if<SealedBody>(&f.body.value);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->key_id, c.key_id);
        EXPECT_EQ(s->nonce, (Bytes{1, 2}));
        EXPECT_EQ(s->ciphertext, (Bytes{3, 4, 5}));
        EXPECT_EQ(s->label_nonce, c.expect == Case::sealed ? label_nonce : Bytes{});
        EXPECT_EQ(s->label_ct, c.expect == Case::sealed ? label_ct : Bytes{});
        break;
      }
      case Case::withdrawn_kept:
      case Case::withdrawn_cleared:
        EXPECT_EQ(f.body.value, SyncBody{BodyWithdrawn{}});
        break;
    }
    if (c.expect == Case::withdrawn_cleared) {
      // Comparing the whole stamped field with a default one checks that the stamp is gone too. A
      // cleared field that kept its stamp could win a merge with a blank value.
      EXPECT_EQ(f.pin, Stamped<PinState>{});
      EXPECT_EQ(f.color, Stamped<std::optional<PaperColor>>{});
      EXPECT_EQ(f.dates, Stamped<NoteDates>{});
      EXPECT_EQ(f.kind, Stamped<std::optional<Kind>>{});
      EXPECT_EQ(f.show_more, Stamped<bool>{});
      EXPECT_EQ(f.tags, Stamped<std::vector<std::string>>{});
      EXPECT_FALSE(f.from_claude);
    } else {
      EXPECT_EQ(f.pin.value, (PinState{true, 0.0}));
      EXPECT_EQ(f.color.value, PaperColor::pink);
      EXPECT_EQ(f.kind.value, Kind::todo);
      EXPECT_TRUE(f.dates.value.due_at);
      EXPECT_TRUE(f.show_more.value);
      EXPECT_TRUE(f.from_claude);
      EXPECT_EQ(f.pin.stamp, own(0));
    }
  }
}

// A mark made under a stack is ignored only when two things hold together: the note is no longer
// in that stack, and the stack has its sync off. Each of the other two cases changes one of these
// and expects the mark at 5 to count.
TEST_F(LocalNoteTest, MarksOfAStackThatStoppedSyncing) {
  add_stack(kStackB, "off");
  // The sync_stack row stays for all three cases, so only the sync column of the stack and the
  // place of the note decide the outcome.
  exec("INSERT INTO sync_stack (stack_id, provider) VALUES (?1, 'drive')", {kStackB});
  struct Case {
    const char* name;
    const char* note_stack;
    const char* b_sync;
    bool counted;
  };
  const Case cases[] = {
      {"the note left the stack", kStackA, "off", false},
      {"the note is still in it", kStackB, "off", true},
      {"the stack still syncs", kStackA, "drive", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE stacks SET sync = ?2 WHERE id = ?1", {kStackB, c.b_sync});
    const std::string id = plain_note();
    exec("UPDATE notes SET stack_id = ?2 WHERE id = ?1", {id, c.note_stack});
    mark(id, {{ChangeOp::upsert, 4, 5, kStackB}});
    LocalNote n = read(id);
    EXPECT_EQ(n.pending.of(sync_field::pin), c.counted ? std::optional(local_at(5)) : std::nullopt);
  }
}

// A value that cannot be read must fail the whole read with a db error, rather than be replaced by
// a default that would then be synced as if it were the note's.
TEST_F(LocalNoteTest, UnreadableRowsFailTheRead) {
  // The field bits are unsigned and 32 bits wide, so -1 lies just below the range and 4294967296,
  // which is 2 to the power of 32, just above it.
  const char* cases[] = {
      "UPDATE notes SET modified_at = 'yesterday' WHERE id = ?1",
      "UPDATE notes SET kind = 'Note' WHERE id = ?1",
      "UPDATE change_log SET fields = -1 WHERE note_id = ?1",
      "UPDATE change_log SET fields = 4294967296 WHERE note_id = ?1",
      "UPDATE change_log SET modified_at = 'soon' WHERE note_id = ?1",
      "UPDATE change_log SET op = 'touch' WHERE note_id = ?1",
  };
  for (const char* sql : cases) {
    SCOPED_TRACE(sql);
    const std::string id = plain_note();
    // The cases that damage the log need a row there to update; without it their statement would
    // change nothing and the read would succeed.
    mark(id, {{ChangeOp::upsert, 4, 5}});
    // The columns' checks would refuse these values; older or damaged files may hold them.
    exec("PRAGMA ignore_check_constraints = 1");
    exec(sql, {id});
    // Switched back on at once, so that the writes of the next case are checked again.
    exec("PRAGMA ignore_check_constraints = 0");
    auto r = try_read(id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), ErrorCode::db);
    // plain_note clears the log but not the notes, so the damaged row is removed here.
    exec("DELETE FROM notes WHERE id = ?1", {id});
  }
}

// A file with a sealed body of `n` ciphertext bytes.
NoteFile sealed_file(std::size_t n) {
  NoteFile f;
  f.id = kGone;
  f.author = kOtherAuthor;
  f.body.value = SealedBody{"k", {1, 2}, std::vector<std::uint8_t>(n, 0xab), {3}, {4}, {}};
  return f;
}

TEST(SealedNoteFileSize, MeasuresTheWrittenTextWithoutEncoding) {
  // The sizes 0 to 5 cover each remainder modulo 3, on which the length of Base64 text depends.
  // 1000 leaves remainder 1 at a larger size.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 1000u}) {
    NoteFile f = sealed_file(n);
    const std::size_t written = sync_note_file_write(f).size();
    EXPECT_EQ(sealed_note_file_size(f), written) << n;
    // Measuring must leave the ciphertext in the file, at its full n bytes.
    EXPECT_EQ(std::get<SealedBody>(f.body.value).ciphertext.size(), n);
  }
}

TEST(SealedNoteFileSize, TheLimitItselfStillFits) {
  // Pad a tag until the text with an empty ciphertext leaves a multiple of 4
  // bytes below the limit, then fill those bytes with Base64 of a ciphertext.
  NoteFile f = sealed_file(0);
  // The letter p is one byte in the text and needs no escape, so each one added makes the file
  // exactly one byte longer; at most three are needed.
  f.tags.value = {"p"};
  while ((kNoteFileMaxBytes - sealed_note_file_size(f)) % 4 != 0) f.tags.value[0] += "p";
  // Four Base64 characters hold three bytes, so 400 free bytes would give a ciphertext of 300. The
  // result is a multiple of 3 and fills the space exactly.
  const std::size_t n = (kNoteFileMaxBytes - sealed_note_file_size(f)) / 4 * 3;
  std::get<SealedBody>(f.body.value).ciphertext.resize(n);
  EXPECT_EQ(sealed_note_file_size(f), kNoteFileMaxBytes);
  EXPECT_TRUE(sealed_note_file_fits(f));
  // One byte over the limit is enough to be refused, which pins the comparison to less than or
  // equal.
  f.tags.value[0] += "p";
  EXPECT_FALSE(sealed_note_file_fits(f));
}

}  // namespace
}  // namespace quillory
