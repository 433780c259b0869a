// Held versions in sync_held, against a migrated store.
#include "core/sync/sync_held.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/store/records/stamp_json.h"
#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

// The four ids sort in this order as text. kN4 ends in 6 because the list test uses the ids ending
// in 4 and 5 itself, the first as a note that must not exist.
constexpr const char* kN1 = "01J00000000000000000000001";
constexpr const char* kN2 = "01J00000000000000000000002";
constexpr const char* kN3 = "01J00000000000000000000003";
constexpr const char* kN4 = "01J00000000000000000000006";
constexpr const char* kHeldDevA = "01HAAAAAAAAAAAAAAAAAAAAAAA";
constexpr const char* kHeldDevB = "01HBBBBBBBBBBBBBBBBBBBBBBB";

// Second 0 is 2023-11-14T22:13:20Z, so held_at(50) is 22:14:10, the time spelled out in the
// resolve test's array stamp.
Timestamp held_at(int seconds) { return Timestamp{} + std::chrono::seconds(1'700'000'000 + seconds); }
Stamp held_stamp(int seconds, const char* device = kHeldDevA) { return Stamp{held_at(seconds), device}; }

// Apart from id and vector the versions built here are identical, so those two alone decide
// whether a save replaces one with another.
NoteFile version_of(const std::string& id, VersionVector vv) {
  NoteFile f;
  f.id = id;
  f.author = kHeldDevA;
  f.vv = std::move(vv);
  f.body.stamp = held_stamp(1);
  f.body.value = BodyWithdrawn{};
  return f;
}
// Expected columns are made with the same writers that the code under test uses, so rows can be
// compared as exact text.
std::string text_of(const NoteFile& f) { return sync_note_file_write(f); }
std::string text_of(const Stamp& s) { return stamp_to_column_text(s); }

// One sync_held row as stored: plain, sealed, version, copy_of.
struct HeldRow {
  SqlValue plain, sealed, version, copy_of;
  bool operator==(const HeldRow&) const = default;
};

class SyncHeldTest : public SyncStateTest {
 protected:
  void SetUp() override {
    SyncStateTest::SetUp();
    // The list joins sync_held with notes, so a held row shows up there only if its note was made
    // first.
    for (const char* id : {kN1, kN2, kN3, kN4}) note_in(id, "S");
  }

  Status save(const std::string& note_id, const std::optional<Stamp>& plain, const std::optional<Stamp>& sealed,
              const NoteFile& v) {
    // sync_held_save opens no transaction of its own; in_write supplies the connection it runs on.
    return in_write([&](Connection& c) { return sync_held_save(c, note_id, plain, sealed, v); });
  }
  std::vector<HeldVersion> list() {
    auto r = store_read(store(), [&](Connection& c) { return sync_held_list(c); });
    // A failed read marks the test as failed and goes on with an empty list, so the error result
    // is not dereferenced.
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::vector<HeldVersion>{};
  }
  // Writes the columns directly, past sync_held_save, so that a test can set up states a save does
  // not leave behind: broken text, a blob, or a copy mark.
  void put(const std::string& note_id, const HeldRow& r) {
    exec("INSERT INTO sync_held (note_id, plain, sealed, version, copy_of) VALUES (?1, ?2, ?3, ?4, ?5)",
         {note_id, r.plain, r.sealed, r.version, r.copy_of});
  }
  std::optional<HeldRow> row(const std::string& note_id) {
    // The row is counted first because a row whose columns are all NULL must stay distinct from no
    // row at all.
    if (count("SELECT count(*) FROM sync_held WHERE note_id = ?1", {note_id}) == 0) return std::nullopt;
    auto col = [&](const char* name) {
      // A column name cannot be a bound parameter, so it is joined into the SQL; the names come
      // only from the literals below.
      return value(std::string("SELECT ") + name + " FROM sync_held WHERE note_id = ?1", {note_id});
    };
    return HeldRow{col("plain"), col("sealed"), col("version"), col("copy_of")};
  }
};

TEST_F(SyncHeldTest, SaveReplacesTheHeldVersionUnlessItIsStrictlyNewer) {
  const VersionVector v1 = {{kHeldDevA, held_at(10)}};
  const VersionVector v2 = {{kHeldDevA, held_at(20)}};
  struct Case {
    const char* name;
    std::optional<SqlValue> held_version;  // none: no row before the save
    VersionVector incoming;
    bool replaced;
  };
  // Only a held version of the same note with a strictly larger vector survives. In "held lacks a
  // device" the held {A: 20} and the incoming {A: 10, B: 1} each have something the other misses,
  // so the incoming one wins. In "held of another note" the held vector is larger, but the id
  // differs. A nullptr version is a row with NULL, unlike nullopt, which means no row.
  const Case cases[] = {
      {"no row", std::nullopt, v1, true},
      {"held older", text_of(version_of(kN1, v1)), v2, true},
      {"held newer", text_of(version_of(kN1, v2)), v1, false},
      {"held equal", text_of(version_of(kN1, v1)), v1, true},
      {"held lacks a device", text_of(version_of(kN1, v2)), {{kHeldDevA, held_at(10)}, {kHeldDevB, held_at(1)}}, true},
      {"held of another note", text_of(version_of(kN2, v2)), v1, true},
      {"held unreadable", "{not a note file", v1, true},
      {"copy row without version", nullptr, v1, true},
  };
  // Each column except version starts out different from what the save writes, so a replacing save
  // that forgot to clear the plain stamp or the copy mark would show.
  const HeldRow before{text_of(held_stamp(1)), text_of(held_stamp(2)), nullptr, kN2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM sync_held");
    if (c.held_version) {
      HeldRow r = before;
      r.version = *c.held_version;
      put(kN1, r);
    }
    const std::optional<HeldRow> old = row(kN1);
    const NoteFile incoming = version_of(kN1, c.incoming);
    ASSERT_TRUE(save(kN1, std::nullopt, held_stamp(30, kHeldDevB), incoming));
    if (c.replaced) {
      // The save passed no plain stamp, which is stored as NULL, and copy_of is NULL again
      // although the row began as a copy of kN2.
      EXPECT_EQ(row(kN1), (HeldRow{nullptr, text_of(held_stamp(30, kHeldDevB)), text_of(incoming), nullptr}));
    } else {
      EXPECT_EQ(row(kN1), old);
    }
  }
}

TEST_F(SyncHeldTest, ListShowsRowsOfExistingNotesInIdOrder) {
  const NoteFile held = version_of(kN2, {{kHeldDevA, held_at(10)}});
  // Rows go in with the highest id first, so the expected order must come from the query. "not a
  // stamp" lists as no stamp, and "{}" is JSON but not a note file, so it lists as unreadable.
  put(kN3, {nullptr, "not a stamp", "{}", nullptr});
  put(kN2, {text_of(held_stamp(1)), text_of(held_stamp(2)), text_of(held), nullptr});
  put(kN1, {nullptr, text_of(held_stamp(2)), nullptr, kN2});
  put("01J0000000000000000000000Z", {nullptr, text_of(held_stamp(2)), text_of(held), nullptr});  // note deleted
  put("01J00000000000000000000004", {nullptr, nullptr, Bytes{1, 2}, nullptr});              // note deleted
  // This note is made here because SetUp does not make it; the same blob under the id ending in 4
  // stays out of the list for want of a note.
  note_in("01J00000000000000000000005", "S");
  put("01J00000000000000000000005", {nullptr, nullptr, Bytes{1, 2}, nullptr});

  const std::vector<HeldVersion> expected = {
      {kN1, held_stamp(2), std::monostate{}, true},
      {kN2, held_stamp(2), held, false},
      {kN3, std::nullopt, HeldUnreadable{}, false},
      {"01J00000000000000000000005", std::nullopt, HeldUnreadable{}, false},
  };
  EXPECT_EQ(list(), expected);
}

TEST_F(SyncHeldTest, CopyCarriesTheStampsButNeverTheVersion) {
  const std::string v = text_of(version_of(kN1, {{kHeldDevA, held_at(10)}}));
  const std::string other_v = text_of(version_of(kN3, {{kHeldDevA, held_at(5)}}));
  struct Case {
    const char* name;
    bool from_held;
    std::optional<HeldRow> to_before;
    std::optional<HeldRow> to_after;
  };
  // The last case shows what a copy overwrites: the sealed stamp of second 7 gives way to second
  // 2, the plain stamp is filled in and the row now names kN1, while its own version other_v
  // stays.
  const Case cases[] = {
      {"from a note not held", false, std::nullopt, std::nullopt},
      {"onto a note not held", true, std::nullopt, HeldRow{text_of(held_stamp(1)), text_of(held_stamp(2)), nullptr, kN1}},
      {"onto a held note", true, HeldRow{nullptr, text_of(held_stamp(7)), other_v, nullptr},
       HeldRow{text_of(held_stamp(1)), text_of(held_stamp(2)), other_v, kN1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM sync_held");
    if (c.from_held) put(kN1, {text_of(held_stamp(1)), text_of(held_stamp(2)), v, nullptr});
    if (c.to_before) put(kN3, *c.to_before);
    ASSERT_TRUE(in_write([&](Connection& conn) { return sync_held_copy(conn, kN1, kN3); }));
    EXPECT_EQ(row(kN3), c.to_after);
    if (c.from_held) {
      // Copying must leave the source row as it was, including its version.
      EXPECT_EQ(row(kN1), (HeldRow{text_of(held_stamp(1)), text_of(held_stamp(2)), v, nullptr}));
    }
  }
}

TEST_F(SyncHeldTest, ResolveEndsTheHoldAndItsCopiesOnceTheSealingChangeIsIncluded) {
  const std::string sealed = text_of(held_stamp(50));
  // The same stamp in its array form: another text, so not held by that change
  // even though the row was once copied from the note.
  const std::string same_stamp_other_text = R"(["2023-11-14T22:14:10.000Z","01HAAAAAAAAAAAAAAAAAAAAAAA"])";
  struct Case {
    const char* name;
    SqlValue n1_sealed;
    VersionVector vv;
    bool resolved;
  };
  // The stamp is second 50 of device A. A vector with A at 50 has seen it, so the bound is
  // inclusive; A at 49 has not, and B at 99 says nothing about A's changes. With a NULL or
  // unreadable stamp even A at 99 releases nothing, since there is no change to compare with.
  const Case cases[] = {
      {"same time", sealed, {{kHeldDevA, held_at(50)}}, true},
      {"later time", sealed, {{kHeldDevA, held_at(51)}, {kHeldDevB, held_at(1)}}, true},
      {"earlier time", sealed, {{kHeldDevA, held_at(49)}}, false},
      {"device missing", sealed, {{kHeldDevB, held_at(99)}}, false},
      {"empty vector", sealed, {}, false},
      {"no sealed stamp", nullptr, {{kHeldDevA, held_at(99)}}, false},
      {"unreadable sealed stamp", "{}", {{kHeldDevA, held_at(99)}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM sync_held");
    put(kN1, {nullptr, c.n1_sealed, nullptr, nullptr});
    put(kN2, {nullptr, c.n1_sealed, nullptr, kN1});
    put(kN3, {nullptr, same_stamp_other_text, nullptr, kN1});
    // This row names kN2 and not kN1, yet it is expected to go together with kN1, so the release
    // must reach further than direct copies.
    put(kN4, {nullptr, c.n1_sealed, nullptr, kN2});  // a copy of the copy, held by the same change
    ASSERT_TRUE(in_write([&](Connection& conn) { return sync_held_resolve(conn, kN1, c.vv); }));
    EXPECT_EQ(row(kN1).has_value(), !c.resolved);
    EXPECT_EQ(row(kN2).has_value(), !c.resolved);
    // kN3 stays in every case, even when kN1 goes, because its sealed text is not the same.
    EXPECT_TRUE(row(kN3).has_value());
    EXPECT_EQ(row(kN4).has_value(), !c.resolved);
  }
  // A note without a row: nothing to do.
  ASSERT_TRUE(in_write([&](Connection& conn) { return sync_held_resolve(conn, "01J00000000000000000000009", {}); }));
}

TEST_F(SyncHeldTest, ForgetDropsOnlyThatNotesRow) {
  // Rows of nothing but NULLs are enough here, since row() still tells them from a missing row.
  put(kN1, {nullptr, nullptr, nullptr, nullptr});
  put(kN2, {nullptr, nullptr, nullptr, nullptr});
  for (const char* id : {kN1, kN1}) {  // the second time there is no row left
    ASSERT_TRUE(in_write([&](Connection& conn) { return sync_held_forget(conn, id); }));
  }
  EXPECT_FALSE(row(kN1));
  EXPECT_TRUE(row(kN2));
}

}  // namespace
}  // namespace quillory::testing
