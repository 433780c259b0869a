// Passphrase changes and the re-seal that follows the next unlock, against a
// real store.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/vault/vault_batch.h"
#include "core/vault/vault_hello.h"
#include "core/vault/vault_open.h"
#include "core/vault/vault_reseal.h"
#include "core/vault/vault_rotation.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using vault_test::kPassphrase;
using vault_test::VaultTest;

class VaultRotationTest : public VaultTest {
 protected:
  void enroll_hello(const std::string& name) {
    const Enrollment e{name, std::vector<std::uint8_t>(32, 7), std::vector<std::uint8_t>(60, 9)};
    exec("INSERT INTO settings (key, json) VALUES ('windowsHello', ?1)", {enrollment_to_json(e)});
  }
};

TEST_F(VaultRotationTest, TwoChangesKeepOldNotesReadable) {
  const Note first = seal("<p>first secret</p>");
  const std::string hello = std::string(kHelloCredentialPrefix) + "abc";
  enroll_hello(hello);
  exec("INSERT INTO vault_remote (id, device, key_id, generation, made_at, salt, m_cost_kib, t_cost, p_cost, "
       "wrapped_mk, kcv) VALUES (1, 'd', 'k', 0, '2026-01-01T00:00:00.000Z', x'00', 8, 1, 1, x'00', x'00')");

  EXPECT_EQ(vault_change_passphrase_rotate(store(), kPassphrase, "short").error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(vault_change_passphrase_rotate(store(), "wrong passphrase", "second passphrase").error().code(),
            ErrorCode::wrong_passphrase);
  const std::string k1 = key_id_;
  ASSERT_TRUE(vault_change_passphrase_rotate(store(), kPassphrase, "second passphrase"));
  EXPECT_EQ(count("SELECT generation FROM vault_header"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM vault_remote"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'windowsHello'"), 0);
  EXPECT_EQ(text("SELECT json FROM settings WHERE key = 'windowsHelloStale'"), "[\"" + hello + "\"]");
  // The old session no longer holds the current key.
  EXPECT_EQ(vault_reveal_text(store(), *session_, first.id).error().code(), ErrorCode::vault_locked);
  EXPECT_EQ(vault_unlock_with_passphrase(store(), kPassphrase, 5).error().code(), ErrorCode::wrong_passphrase);

  ASSERT_TRUE(vault_change_passphrase_rotate(store(), "second passphrase", "second passphrase"));
  EXPECT_EQ(count("SELECT generation FROM vault_header"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM vault_keys"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM vault_keys WHERE key_id = ?1", {k1}), 1);
  session_ = unlock("second passphrase");
  auto text = vault_reveal_text(store(), *session_, first.id);
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ(*text, "first secret");
}

// A key adopted from a drive may carry the largest generation a header can
// hold; a change that cannot raise it is refused before anything is written.
TEST_F(VaultRotationTest, AGenerationThatCannotRiseRefusesTheChange) {
  const Note sealed = seal("<p>kept secret</p>");
  exec("UPDATE vault_header SET generation = 9223372036854775807");
  const std::string before = key_id_;
  EXPECT_EQ(vault_change_passphrase_rotate(store(), kPassphrase, "second passphrase").error().code(),
            ErrorCode::vault_corrupt);
  EXPECT_EQ(text("SELECT key_id FROM vault_header"), before);
  EXPECT_EQ(text("SELECT CAST(generation AS TEXT) FROM vault_header"), "9223372036854775807");
  EXPECT_EQ(count("SELECT count(*) FROM vault_keys"), 0);
  session_ = unlock(kPassphrase);
  EXPECT_EQ(*vault_reveal_text(store(), *session_, sealed.id), "kept secret");
}

class VaultResealTest : public VaultTest {};

TEST_F(VaultResealTest, PagesCompareAndSetAndAKeptRelabel) {
  std::vector<std::string> ids;
  for (int i = 0; i < 130; ++i) ids.push_back(create("<p>entry " + std::to_string(i) + "</p>").id);
  ASSERT_TRUE(vault_seal_notes(store(), *session_, ids));
  std::sort(ids.begin(), ids.end());
  exec("INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
       "VALUES ('f.txt', '2026-01-01T00:00:00.000Z', 1, '2026-01-01T00:00:00.000Z', 2, ?1)",
       {notes_test::kStackA});
  const std::string body0 = *vault_reveal_text(store(), *session_, ids[0]);
  exec("INSERT INTO import_chunks (path, chunk_hash, ordinal, note_id) VALUES ('f.txt', ?1, 0, ?2)",
       {*vault_keyed_chunk_hash(*session_, body0), ids[0]});
  const std::string stale_hash = "k1:" + std::string(64, '0');
  exec("INSERT INTO import_chunks (path, chunk_hash, ordinal, note_id) VALUES ('f.txt', ?1, 1, ?2)",
       {stale_hash, ids[0]});
  const std::string sealed_label1 = text("SELECT label FROM vault_entries WHERE note_id = ?1", {ids[1]});
  retire_current_key();
  const std::string old_id = text("SELECT key_id FROM vault_keys");
  exec("UPDATE vault_entries SET label = 'Drifted' WHERE note_id = ?1", {ids[1]});

  auto page = store_read(store(), [&](Connection& c) { return vault_rekey_candidates(c, *session_, ""); });
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 64u);
  std::vector<ResealPlan> plans;
  for (const auto& c : *page) plans.push_back(**vault_reseal_plan(*session_, c));

  // Between the read and the write: entry 2 unsealed, entry 3 relabelled
  // (as a sync write of a newer label would), entry 4 re-sealed elsewhere.
  exec("DELETE FROM vault_entries WHERE note_id = ?1", {ids[2]});
  exec("UPDATE vault_entries SET label = 'Fresh', label_ct = x'0102' WHERE note_id = ?1", {ids[3]});
  exec("UPDATE vault_entries SET nonce = zeroblob(12) WHERE note_id = ?1", {ids[4]});
  auto written = store_write(store(), [&](Connection& c) {
    return vault_reseal_apply(c, *session_, store().device_id(), plans);
  });
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(*written, 61u);
  EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {ids[3]}), "Fresh");
  EXPECT_EQ(text("SELECT key_id FROM vault_entries WHERE note_id = ?1", {ids[3]}), old_id);
  EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {ids[1]}), sealed_label1);
  EXPECT_EQ(text("SELECT chunk_hash FROM import_chunks WHERE ordinal = 0"),
            *vault_keyed_chunk_hash(*session_, body0));
  EXPECT_EQ(text("SELECT chunk_hash FROM import_chunks WHERE ordinal = 1"), stale_hash);

  // A lock stops the run before the next page; what was written stays.
  auto locked = vault_session_new(master_.clone(), key_id_, time_now_ms(), 15);
  vault_session_forget_key(*locked);
  EXPECT_EQ(vault_reseal_step(store(), *locked).error().code(), ErrorCode::vault_locked);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE key_id = ?1", {old_id}), 129 - 61);

  // The next run takes the rest in pages of 64 and 4; the entries whose
  // write was lost (3 and 4; 4's body no longer opens) are tried again.
  auto rest = vault_reseal_step(store(), *session_);
  ASSERT_TRUE(rest) << rest.error().display();
  EXPECT_EQ(*rest, 129u - 61u - 1u);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE key_id = ?1", {old_id}), 1);  // entry 4
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE key_id = ?1", {key_id_}), 128);
  EXPECT_EQ(*vault_reseal_step(store(), *session_), 0u);
}

// A keyed chunk hash is taken over the chunk's normal form, as the import
// takes it: a sealed body whose text carries white space at a line's end, or
// a line of nothing else, still has its chunk hash moved to the current key.
TEST_F(VaultResealTest, KeyedChunkHashesFollowTheChunkNormalForm) {
  exec("INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
       "VALUES ('f.txt', '2026-01-01T00:00:00.000Z', 1, '2026-01-01T00:00:00.000Z', 3, ?1)",
       {notes_test::kStackA});
  struct Case {
    std::string html;
    std::string normal;  // the chunk text the import hashed
  };
  const std::vector<Case> cases = {
      {"<p>alpha\xC2\xA0\xC2\xA0<br>beta</p>", "alpha\nbeta"},
      {"<p>gamma<br>\xC2\xA0<br>zeta</p>", "gamma\n\nzeta"},
      {"<p>delta\xE2\x80\x83</p><p>epsilon</p>", "delta\nepsilon"},
  };
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Note sealed = seal(cases[i].html);
    ids.push_back(sealed.id);
    ASSERT_NE(*vault_reveal_text(store(), *session_, sealed.id), cases[i].normal) << "the body must not be normal";
    exec("INSERT INTO import_chunks (path, chunk_hash, ordinal, note_id) VALUES ('f.txt', ?1, ?2, ?3)",
         {*vault_keyed_chunk_hash(*session_, cases[i].normal), static_cast<std::int64_t>(i), sealed.id});
  }
  retire_current_key();
  auto resealed = vault_reseal_step(store(), *session_);
  ASSERT_TRUE(resealed) << resealed.error().display();
  EXPECT_EQ(*resealed, cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(text("SELECT chunk_hash FROM import_chunks WHERE note_id = ?1", {ids[i]}),
              *vault_keyed_chunk_hash(*session_, cases[i].normal))
        << cases[i].html;
  }
}

// With sealed notes syncing, each re-sealed note whose body this PC stamped
// is sent again whole; one whose body another PC stamped is left to it.
TEST_F(VaultResealTest, OnlyThisPcsSealedBodiesAreSentAgainWhole) {
  exec("UPDATE stacks SET sync = 'drive' WHERE id = ?1", {notes_test::kStackA});
  exec("INSERT OR REPLACE INTO settings (key, json) VALUES ('sync_vault', 'true')");
  const std::string own = create("<p>mine</p>").id;
  const std::string theirs = create("<p>theirs</p>").id;
  ASSERT_TRUE(vault_seal_notes(store(), *session_, std::vector<std::string>{own, theirs}));
  exec(R"(UPDATE notes SET body_stamp = '{"hlc":"2026-01-01T00:00:00.000Z","device":"01HV00000000000000000000B2"}' )"
       "WHERE id = ?1",
       {theirs});
  const auto rows = [&](const std::string& id) {
    return count("SELECT count(*) FROM change_log WHERE note_id = ?1", {id});
  };
  const std::int64_t own_before = rows(own);
  const std::int64_t theirs_before = rows(theirs);
  retire_current_key();
  auto resealed = vault_reseal_step(store(), *session_);
  ASSERT_TRUE(resealed) << resealed.error().display();
  EXPECT_EQ(*resealed, 2u);
  EXPECT_EQ(rows(own), own_before + 1);
  EXPECT_EQ(count("SELECT fields FROM change_log WHERE note_id = ?1 ORDER BY seq DESC LIMIT 1", {own}), 511);
  EXPECT_EQ(rows(theirs), theirs_before);
}

}  // namespace
}  // namespace quillory
