// Note bases in sync_note, against a migrated store.
#include "core/sync/sync_note_base.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/crypto/sha256.h"
#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBaseNote = "01J00000000000000000000001";
constexpr const char* kOtherNote = "01J00000000000000000000002";
constexpr const char* kBaseDevA = "01HAAAAAAAAAAAAAAAAAAAAAAA";

// Every time in a test version comes from here with a small offset, so the stamps differ from each
// other and are the same on each run.
Timestamp base_at(int seconds) { return Timestamp{} + std::chrono::seconds(1'700'000'000 + seconds); }

// A version with some field of every sort set, so a save that touched more
// than the body would show.
NoteFile base_version_of(const std::string& id, SyncBody body) {
  NoteFile f;
  f.id = id;
  f.author = kBaseDevA;
  f.vv = {{kBaseDevA, base_at(5)}};
  f.created_at = base_at(1);
  f.body.stamp = Stamp{base_at(4), kBaseDevA};
  f.body.value = std::move(body);
  // This extra member of the body must vanish from the base, while the one in f.other below must
  // be kept.
  f.body.other = {{"extra", 1}};
  f.tags.stamp = Stamp{base_at(3), kBaseDevA};
  f.tags.value = {"work"};
  f.lifecycle.value.deleted_at = base_at(2);
  f.held = {Stamp{base_at(2), kBaseDevA}};
  f.other = {{"future", "kept"}};
  return f;
}

// Each byte field has its own fill value. None of them may reach the stored base, where
// BodyWithdrawn is expected instead.
SealedBody sealed_body() {
  SealedBody s;
  s.key_id = "k1";
  s.nonce = std::vector<std::uint8_t>(12, 1);
  s.ciphertext = std::vector<std::uint8_t>(16, 2);
  s.label_nonce = std::vector<std::uint8_t>(12, 3);
  s.label_ct = std::vector<std::uint8_t>(16, 4);
  return s;
}

class SyncNoteBaseTest : public SyncStateTest {
 protected:
  Status save(const std::string& stack_id, const NoteFile& v) {
    return in_write([&](Connection& c) { return sync_note_base_save(c, stack_id, v); });
  }
  std::optional<NoteFile> read(const std::string& note_id) {
    auto r = store_read(store(), [&](Connection& c) { return sync_note_base_read(c, note_id); });
    // Without this check a failed read would look the same as a note without a base, since both
    // return nothing.
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::nullopt;
  }
  SqlValue column(const char* name, const std::string& stack_id, const std::string& note_id) {
    return value(std::string("SELECT ") + name + " FROM sync_note WHERE stack_id = ?1 AND note_id = ?2",
                 {stack_id, note_id});
  }
  void row(const std::string& stack_id, const std::string& note_id, const SqlValue& base,
           const SqlValue& file_ref = nullptr) {
    // local_hash is not given and so stays NULL, which lets a test see whether a save has touched
    // the row.
    exec("INSERT INTO sync_note (stack_id, note_id, base, file_ref) VALUES (?1, ?2, ?3, ?4)",
         {stack_id, note_id, base, file_ref});
  }
};

TEST_F(SyncNoteBaseTest, SaveKeepsOfTheBodyOnlyItsStampAndWhetherItWasSealed) {
  struct Case {
    const char* name;
    SyncBody body;
    SyncBody stored;
  };
  // html and none both end as monostate, told apart from a sealed body but not from each other;
  // sealed and withdrawn both end as BodyWithdrawn.
  const Case cases[] = {
      {"html", std::string("<p>secret</p>"), std::monostate{}},
      {"sealed", sealed_body(), BodyWithdrawn{}},
      {"withdrawn", BodyWithdrawn{}, BodyWithdrawn{}},
      {"none", std::monostate{}, std::monostate{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NoteFile given = base_version_of(kBaseNote, c.body);
    // Each case saves into the same row, so from the second one on this also tests overwriting an
    // earlier base.
    ASSERT_TRUE(save("S1", given));

    // Only the body's value and its extra members may differ from what was given; the stamp, tags,
    // lifecycle, held stamps and unknown members must come through unchanged.
    NoteFile expected = given;
    expected.body.value = c.stored;
    expected.body.other.clear();
    const std::string text = sync_note_file_write(expected);
    EXPECT_EQ(column("base", "S1", kBaseNote), SqlValue(text));
    EXPECT_EQ(column("local_hash", "S1", kBaseNote), SqlValue(sha256_hex(text)));
    EXPECT_EQ(read(kBaseNote), expected);
  }
}

TEST_F(SyncNoteBaseTest, SaveRewritesEveryStacksRowOfTheNoteAndCreatesOnlyItsOwn) {
  // The save below goes to S3, which has no row yet. S1 has a file_ref that must survive, S2 holds
  // the marker text that must be replaced, and the other note's row must stay as it is.
  row("S1", kBaseNote, "{}", "ref");
  row("S2", kBaseNote, "sealed");
  row("S1", kOtherNote, "{}");

  const NoteFile v = base_version_of(kBaseNote, std::string("<p>x</p>"));
  ASSERT_TRUE(save("S3", v));
  const SqlValue base = column("base", "S3", kBaseNote);
  const SqlValue hash = column("local_hash", "S3", kBaseNote);
  // The base must be text before the loop compares with it; otherwise rows that were all left NULL
  // would count as equal.
  ASSERT_NE(base.as_text(), nullptr);
  for (const char* stack : {"S1", "S2"}) {
    SCOPED_TRACE(stack);
    EXPECT_EQ(column("base", stack, kBaseNote), base);
    EXPECT_EQ(column("local_hash", stack, kBaseNote), hash);
  }
  EXPECT_EQ(column("file_ref", "S1", kBaseNote), SqlValue("ref"));
  EXPECT_TRUE(column("file_ref", "S3", kBaseNote).is_null());
  EXPECT_EQ(column("base", "S1", kOtherNote), SqlValue("{}"));
  EXPECT_TRUE(column("local_hash", "S1", kOtherNote).is_null());

  // A later save in a stack that has its row adds none.
  NoteFile later = v;
  // Moving the device from second 5 to second 9 makes the new base text differ from the old, so S2
  // can match S1 below only if it was rewritten as well.
  later.vv[kBaseDevA] = base_at(9);
  ASSERT_TRUE(save("S1", later));
  // The three rows are those of S1, S2 and S3.
  EXPECT_EQ(count("SELECT count(*) FROM sync_note WHERE note_id = ?1", {kBaseNote}), 3);
  EXPECT_EQ(column("base", "S2", kBaseNote), column("base", "S1", kBaseNote));
  EXPECT_EQ(read(kBaseNote)->vv, later.vv);
}

TEST_F(SyncNoteBaseTest, ReadTakesOnlyANoteFileOfThatNote) {
  NoteFile own = base_version_of(kBaseNote, std::monostate{});
  // This text is stored without going through a save, so the extra member is removed by hand to
  // give it the shape of a saved base.
  own.body.other.clear();
  struct Case {
    const char* name;
    SqlValue stored;
    bool found;
  };
  // Each failing entry breaks a different step: the blob is not text, the markers and the broken
  // JSON do not parse, the object with the right id lacks the rest of a note file, and the other
  // note's file is complete but has the wrong id. All of them read as no base, not as an error.
  const Case cases[] = {
      {"own base", sync_note_file_write(own), true},
      {"sealed marker", "sealed", false},
      {"empty marker", "", false},
      {"not json", "{not json", false},
      {"json, not a note file", R"({"id":"01J00000000000000000000001"})", false},
      {"another note's file", sync_note_file_write(base_version_of(kOtherNote, std::monostate{})), false},
      {"a blob", Bytes{'{', '}'}, false},
      {"invalid utf-8", std::string("\xff\xfe"), false},
  };
  EXPECT_FALSE(read(kBaseNote));  // no row at all
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM sync_note");
    row("S1", kBaseNote, c.stored);
    const std::optional<NoteFile> got = read(kBaseNote);
    ASSERT_EQ(got.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(*got, own);
    }
  }
}

TEST_F(SyncNoteBaseTest, ExistsAndSealedMarkerLookAtTheOneRow) {
  row("S1", kBaseNote, "sealed");
  row("S2", kBaseNote, "{}");
  // The marker is matched exactly, so a capital S makes this an ordinary base.
  row("S3", kBaseNote, "Sealed");
  struct Case {
    const char* stack;
    const char* note;
    bool exists;
    bool marker;
  };
  // A missing row also answers false for the marker, so that answer alone does not tell whether
  // the row exists.
  const Case cases[] = {
      {"S1", kBaseNote, true, true},        {"S2", kBaseNote, true, false},  {"S3", kBaseNote, true, false},
      {"S1", kOtherNote, false, false}, {"S4", kBaseNote, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stack) + " " + c.note);
    // Both questions are asked on one connection within a single read, and an error from either
    // fails the case with its own message.
    auto got = store_read(store(), [&](Connection& conn) -> Result<std::pair<bool, bool>> {
      auto exists = sync_note_exists(conn, c.stack, c.note);
      if (!exists) return fail(std::move(exists.error()));
      auto marker = sync_note_base_is_sealed_marker(conn, c.stack, c.note);
      if (!marker) return fail(std::move(marker.error()));
      return std::pair(*exists, *marker);
    });
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, std::pair(c.exists, c.marker));
  }
}

}  // namespace
}  // namespace quillory::testing
