/*
 * Checks how stored rows become Note records: order and repeats, chunked reads, derived flags, and
 * the handling of damaged values. Most tests write rows with put, or with plain SQL for side
 * tables, and read them back through load or load_one. Those run store_notes_load inside
 * store_write, since loading may rewrite a body. The flags are worked out again at each load, so a
 * test can change a row or setting and simply load the same id again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hints/hints_json.h"
#include "core/notes/note_load.h"
#include "core/notes/notes_test_fixture.h"

namespace quillory::notes_test {
namespace {

constexpr const char* kAt = "2026-02-03T04:05:06.007Z";

// Note rows written straight into the table, so that a test controls every
// stored value, damaged ones included.
class NoteLoadTest : public NotesTest {
 protected:
  // The defaults describe a plain detected note without a due date; a test sets just the columns
  // it is about.
  struct NoteColumns {
    std::string kind = "note";
    std::string kind_source = "detected";
    std::string hints = "{}";
    std::optional<std::string> repeat;
    std::optional<std::string> due_at;
    std::optional<std::string> origin;
  };

  void put(const std::string& id) { put(id, NoteColumns()); }
  void put(const std::string& id, const NoteColumns& cols) {
    // Parameter ?5 fills the created, modified and touched times alike, so the seven values bind
    // nine columns.
    exec("INSERT INTO notes (id, stack_id, kind, kind_source, created_at, modified_at, touched_at, hints, repeat, "
         "due_at, origin) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?5, ?6, ?7, ?8, ?9)",
         {id, kStackA, cols.kind, cols.kind_source, kAt, cols.hints, cols.repeat, cols.due_at, cols.origin});
  }

  Result<std::vector<Note>> load(std::vector<std::string> ids) {
    return store_write(store(), [&](Connection& c) { return store_notes_load(c, device(), ids); });
  }
  Note load_one(const std::string& id) {
    auto r = load({id});
    EXPECT_TRUE(r && r->size() == 1) << (r ? "no note" : r.error().display());
    // The EXPECT above does not stop the test, so a failed load answers an empty Note instead of
    // reaching into a missing result.
    return r && r->size() == 1 ? r->front() : Note{};
  }

  static std::string secret_hints() {
    Hints h;
    // The loader asks only whether secretLike is non-empty, so the span need not match any text.
    h.secretLike.push_back(Span{0, 8});
    return hints_to_json(h);
  }
};

TEST_F(NoteLoadTest, AnswersInAskedOrderOncePerExistingId) {
  put("A");
  put("B");
  // The second "B" and the unknown "X" both drop out: the loader forgets an id once it has
  // answered it, and "X" never had a row.
  auto notes = load({"B", "A", "B", "X"});
  ASSERT_TRUE(notes) << notes.error().display();
  ASSERT_EQ(notes->size(), 2u);
  EXPECT_EQ((*notes)[0].id, "B");
  EXPECT_EQ((*notes)[1].id, "A");

  auto none = load({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  auto missing = store_write(store(), [&](Connection& c) { return store_note_load(c, device(), "X"); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::not_found);
}

TEST_F(NoteLoadTest, LoadsAcrossChunkBoundariesInOrder) {
  std::vector<std::string> ids;
  // With 250 ids to a chunk, 600 ids take three reads of 250, 250 and 100, so order has to hold
  // across two boundaries.
  for (int i = 0; i < 600; ++i) {
    char id[8];
    // "N0599" is five characters plus the terminator, which fits the eight bytes; the zero padding
    // keeps ids of equal length.
    std::snprintf(id, sizeof id, "N%04d", i);
    ids.emplace_back(id);
  }
  for (const auto& id : ids) put(id);
  // Asking backwards tells the asked order apart from the order of insertion or of the ids.
  std::vector<std::string> reversed(ids.rbegin(), ids.rend());
  auto notes = load(reversed);
  ASSERT_TRUE(notes) << notes.error().display();
  ASSERT_EQ(notes->size(), 600u);
  for (std::size_t i = 0; i < reversed.size(); ++i) ASSERT_EQ((*notes)[i].id, reversed[i]);
}

TEST_F(NoteLoadTest, NotesByIdsTakesAtMost200) {
  // The same id 201 times shows that the limit counts the ids asked for, not the distinct notes;
  // with 200 the call passes and the repeats collapse to one note.
  std::vector<std::string> ids(201, "A");
  put("A");
  auto refused = notes_by_ids_accessor(store(), ids);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(refused.error().detail(), "notes_by_ids takes at most 200 ids at a time, got 201");
  ids.pop_back();
  auto taken = notes_by_ids_accessor(store(), ids);
  ASSERT_TRUE(taken) << taken.error().display();
  EXPECT_EQ(taken->size(), 1u);
}

TEST_F(NoteLoadTest, RepeatReadsOnlyWhileDueAndInBounds) {
  struct Case {
    const char* repeat;
    bool due;
    bool reads;
  };
  // The pairs sit on either side of the limits: an "every" of 0 or 100 is refused while 1 and 99
  // read, and a dayOfMonth of 32 is refused while 31 reads. The first two rows share one valid
  // rule and differ only in the due date.
  const Case cases[] = {
      {R"({"unit":"week","every":1,"weekday":null,"dayOfMonth":null})", true, true},
      {R"({"unit":"week","every":1,"weekday":null,"dayOfMonth":null})", false, false},
      {R"({"unit":"day","every":0,"weekday":null,"dayOfMonth":null})", true, false},
      {R"({"unit":"day","every":100,"weekday":null,"dayOfMonth":null})", true, false},
      {R"({"unit":"month","every":1,"weekday":null,"dayOfMonth":32})", true, false},
      {R"({"unit":"month","every":99,"weekday":null,"dayOfMonth":31})", true, true},
      {"not json", true, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string id = "R" + std::to_string(i++);
    NoteColumns cols;
    cols.repeat = c.repeat;
    if (c.due) cols.due_at = kAt;
    put(id, cols);
    EXPECT_EQ(load_one(id).repeat.has_value(), c.reads) << c.repeat << " due " << c.due;
  }
}

TEST_F(NoteLoadTest, LooksSecretNeedsSwitchDetectedKindAndNoVault) {
  // "S" meets every condition for the flag; each later case takes away one of them.
  NoteColumns secret;
  secret.hints = secret_hints();
  put("S", secret);
  EXPECT_TRUE(load_one("S").looks_secret);

  NoteColumns manual = secret;
  manual.kind_source = "manual";
  put("M", manual);
  EXPECT_FALSE(load_one("M").looks_secret);

  put("V", secret);
  exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES ('V', 'Bank', x'00', x'00', ?1)",
       {kAt});
  Note sealed = load_one("V");
  EXPECT_EQ(sealed.vault_label, "Bank");
  EXPECT_FALSE(sealed.looks_secret);

  // This comes last because the switch applies to every note: "S" is unchanged since it was
  // flagged above, so the setting alone clears it.
  exec(R"(INSERT INTO settings (key, json) VALUES ('detection', '{"enabled":{"secret":false}}'))");
  EXPECT_FALSE(load_one("S").looks_secret);
}

TEST_F(NoteLoadTest, DamagedSideValuesReadAsEmptyButDamagedColumnsFail) {
  NoteColumns broken_hints;
  broken_hints.hints = "{not json";
  broken_hints.origin = "claude";
  put("H", broken_hints);
  // Valid JSON with an unusable clock value: the stamp reads as absent and the load still
  // succeeds.
  exec("UPDATE notes SET body_stamp = '{\"hlc\":\"nope\"}' WHERE id = 'H'");
  Note n = load_one("H");
  EXPECT_EQ(n.hints, Hints{});
  EXPECT_FALSE(n.looks_secret);
  EXPECT_FALSE(n.body_stamp);
  EXPECT_TRUE(n.from_claude);
  EXPECT_FALSE(n.body);
  EXPECT_TRUE(n.tags.empty());
  EXPECT_FALSE(n.color);

  NoteColumns other_origin;
  other_origin.origin = "import";
  put("O", other_origin);
  EXPECT_FALSE(load_one("O").from_claude);

  // The schema refuses a wrong kind word, so damage it the way an old or
  // foreign writer could: with the checks off.
  put("K");
  exec("PRAGMA ignore_check_constraints = ON");
  // The capital T makes the word unknown. Kind is a column the note cannot do without, so the load
  // fails instead of falling back to a default.
  exec("UPDATE notes SET kind = 'Todo' WHERE id = 'K'");
  exec("PRAGMA ignore_check_constraints = OFF");
  // Uses load, because load_one would report the expected error as a test failure.
  auto r = load({"K"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::db);
}

TEST_F(NoteLoadTest, ClaudeSuggestionFlagsTheNote) {
  put("C");
  EXPECT_FALSE(load_one("C").claude_suggests);
  exec("INSERT INTO claude_suggestions (id, note_id, kind, payload, created_at) VALUES ('s1', 'C', 'tags', '{}', ?1)",
       {kAt});
  EXPECT_TRUE(load_one("C").claude_suggests);
}

}  // namespace
}  // namespace quillory::notes_test
