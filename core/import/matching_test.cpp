/*
 * Runs hand-built stored chunks and new texts through import_match_chunks and compares outcomes,
 * actions and the tally. Matching sees hashes and positions, not the stored text, so new texts are
 * listed in the order of the stored chunks they should meet. A null session stands for a locked
 * Vault; only the sealed-note case opens one, and it then drops the key to show that both
 * situations give the same outcomes.
 */
#include "core/import/matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/body/plain_text.h"
#include "core/import/chunk_text.h"

namespace quillory {
namespace {

using A = ChunkAction::Kind;
using O = ChunkOutcome;

// The key is fixed, bytes 1 to 32, so it does not vary between runs.
std::shared_ptr<VaultSession> unlocked_session() {
  SecretBytes key(32);
  for (std::size_t i = 0; i < 32; ++i) key.span()[i] = static_cast<std::uint8_t>(i + 1);
  return vault_session_new(std::move(key), std::string("key"), time_now_ms(), 15);
}

// A stored chunk for `text`, its note's body untouched since that import.
StoredChunk stored(std::string_view text) {
  StoredChunk s;
  s.chunk_hash = import_plain_chunk_hash(text);
  // Equal body and chunk hashes are how outcome_of recognises an untouched note.
  s.body_hash = s.chunk_hash;
  return s;
}

// Only views are kept, so the texts must outlive the result: literals do, and longer strings need
// a named variable in the test.
std::vector<NewChunk> fresh(std::initializer_list<std::string_view> texts) {
  std::vector<NewChunk> out;
  for (const auto& t : texts) out.push_back({t});
  return out;
}

TEST(ImportMatch, OutcomesAndActions) {
  StoredChunk edited = stored("b");
  // Any value other than the chunk hash reads as an edit; it need not be a real hash.
  edited.body_hash = "edited since";
  StoredChunk trashed = stored("c");
  trashed.deleted = true;
  StoredChunk no_body = stored("d");
  no_body.body_hash.reset();
  const std::vector<StoredChunk> st = {stored("a"), edited, trashed, no_body, stored("e")};
  // a same, b paired (edited), c same (trashed), d paired (no body), e paired (untouched).
  auto m = import_match_chunks(st, fresh({"a", "b2", "c", "d2", "e2", "new"}), nullptr);
  ASSERT_TRUE(m);
  // The texts b2, d2 and e2 all differ from what is stored, yet only e2 updates: b was edited by
  // the user and d has no body hash to compare.
  EXPECT_EQ(m->outcomes, (std::vector<O>{O::unchanged, O::unchanged, O::trashed, O::unchanged, O::update, O::create}));
  EXPECT_EQ(m->actions[0], (ChunkAction{A::keep, false, false, 0u}));
  EXPECT_EQ(m->actions[2], (ChunkAction{A::keep_trashed, false, false, 2u}));
  EXPECT_EQ(m->actions[4], (ChunkAction{A::update, false, false, 4u}));
  EXPECT_EQ(m->actions[5], (ChunkAction{A::create, false, false, std::nullopt}));
  const ImportCounts c = import_summarize_file(m->actions, m->alignment);
  // Fields not named here are zero, so this also checks that nothing was held, vaulted or
  // unlinked. The three unchanged are a, b2 and d2.
  EXPECT_EQ(c, (ImportCounts{.created = 1, .updated = 1, .unchanged = 3, .trashed = 1}));
}

TEST(ImportMatch, ChoicesChangeActions) {
  const std::vector<StoredChunk> st = {stored("a"), [] {
                                         auto t = stored("t");
                                         t.deleted = true;
                                         return t;
                                       }()};
  auto chunks = fresh({"a", "t", "n", "skipme"});
  chunks[0].vault = true;  // seal the kept note
  chunks[1].vault = true;  // a trashed note asked to be sealed is held
  chunks[2].vault = true;  // a new note sealed
  chunks[3].skip = true;
  auto m = import_match_chunks(st, chunks, nullptr);
  ASSERT_TRUE(m);
  // The last outcome stays `create` although its chunk is skipped, because the choice changes only
  // the action.
  EXPECT_EQ(m->outcomes, (std::vector<O>{O::unchanged, O::held, O::create, O::create}));
  EXPECT_EQ(m->actions[0], (ChunkAction{A::keep, true, false, 0u}));
  EXPECT_EQ(m->actions[1].kind, A::hold);
  EXPECT_EQ(m->actions[2], (ChunkAction{A::create, true, false, std::nullopt}));
  EXPECT_EQ(m->actions[3].kind, A::skip);
  const ImportCounts c = import_summarize_file(m->actions, m->alignment);
  // The kept "a" and the new "n" are sealed; "t" is held and so does not count.
  EXPECT_EQ(c.vaulted, 2u);
  EXPECT_EQ(c.skipped, 1u);
  EXPECT_EQ(c.held, 1u);
}

TEST(ImportMatch, NoteSizeBound) {
  // The body adds 7 bytes around a single line of plain letters, so 1,048,569 of them land exactly
  // on the limit and one more passes it.
  const std::string fits(kImportNoteMaxBytes - 7, 'x');
  const std::string over = fits + "x";
  EXPECT_EQ(import_note_bytes(fits), kImportNoteMaxBytes);
  auto m = import_match_chunks({}, fresh({fits, over, ""}), nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->outcomes, (std::vector<O>{O::create, O::oversized, O::create}));
  EXPECT_EQ(m->actions[1], (ChunkAction{A::oversized, false, false, std::nullopt}));
  // The counted size is the length of the body the text becomes.
  for (const std::string t : {"a<b>&c\nd", "\xC3\xA9\xE2\x82\xAC", "", "\n\n"}) {
    // Counting and building are separate functions, so they must agree on escaped characters,
    // multi-byte characters, empty text and bare newlines.
    EXPECT_EQ(import_note_bytes(t), body_html_from_plain_text(t).size()) << t;
  }
}

TEST(ImportMatch, SealedChunkLockedAndUnlocked) {
  const auto session = unlocked_session();
  StoredChunk sealed = stored("secret");
  // A sealed note's chunk is stored under its keyed hash, which the plain hash of the same text
  // cannot match. Dereferencing the result needs the session to be unlocked.
  sealed.chunk_hash = *import_keyed_chunk_hash(*session, "secret");
  sealed.sealed = true;
  sealed.body_hash.reset();
  const std::vector<StoredChunk> st = {stored("a"), sealed};
  const auto chunks = fresh({"a", "secret", "other"});

  auto locked = import_match_chunks(st, chunks, nullptr);
  ASSERT_TRUE(locked);
  // Without keyed hashes either "secret" or "other" might be the sealed note's text, so both are
  // held.
  EXPECT_EQ(locked->outcomes, (std::vector<O>{O::unchanged, O::held, O::held}));
  EXPECT_TRUE(import_summarize_file(locked->actions, locked->alignment).held_file);

  std::vector<std::uint32_t> hashed;
  auto open = import_match_chunks(st, chunks, session.get(), [&](std::uint32_t n) { hashed.push_back(n); });
  ASSERT_TRUE(open);
  EXPECT_EQ(hashed, (std::vector<std::uint32_t>{1, 2, 3}));
  // The keyed hash now identifies "secret", which leaves "other" free to become a new note.
  EXPECT_EQ(open->outcomes, (std::vector<O>{O::unchanged, O::unchanged, O::create}));
  EXPECT_EQ(open->actions[1], (ChunkAction{A::keep, false, false, 1u}));
  EXPECT_FALSE(import_summarize_file(open->actions, open->alignment).held_file);

  // An expired session counts as none: the keyed hashes are not used.
  vault_session_forget_key(*session);
  hashed.clear();
  auto gone = import_match_chunks(st, chunks, session.get(), [&](std::uint32_t n) { hashed.push_back(n); });
  ASSERT_TRUE(gone);
  // The session pointer is not null here, but the first keyed hash fails, so matching falls back
  // to plain hashes as with no session.
  EXPECT_EQ(gone->outcomes, locked->outcomes);
  EXPECT_EQ(hashed, (std::vector<std::uint32_t>{1, 2, 3}));  // progress goes on without the keyed hashes
}

TEST(ImportMatch, ImportAnywayMakesATwinBesideAnUncomparedSealedNote) {
  StoredChunk sealed = stored("s");
  // With no session there is no keyed hash to compare with this one, so the sealed chunk stays
  // unrecognised.
  sealed.chunk_hash = "k1:unknown";
  sealed.sealed = true;
  auto chunks = fresh({"x"});
  chunks[0].import_anyway = true;
  auto m = import_match_chunks(std::vector<StoredChunk>{sealed}, chunks, nullptr);
  ASSERT_TRUE(m);
  // The chunk would be held without import_anyway; with it a new note is made and flagged as a
  // twin, and no stored position is given.
  EXPECT_EQ(m->actions[0], (ChunkAction{A::create, false, true, std::nullopt}));
  EXPECT_EQ(import_summarize_file(m->actions, m->alignment).twinned, 1u);
}

}  // namespace
}  // namespace quillory
