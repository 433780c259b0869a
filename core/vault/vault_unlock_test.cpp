// Unlocking with the passphrase against a real store, with the label
// reconciliation that follows every unlock; batch sealing and relabelling.
#include <gtest/gtest.h>

#include "core/vault/vault_batch.h"
#include "core/vault/vault_setup.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using vault_test::kPassphrase;
using vault_test::VaultTest;

class VaultUnlockTest : public VaultTest {};

TEST_F(VaultUnlockTest, RefusalsStartNoSession) {
  struct Case {
    const char* what;
    const char* sql;
    const char* passphrase;
    ErrorCode code;
  };
  // "SELECT 1" leaves the store as it is, so that case fails by its passphrase alone. The huge
  // memory cost is 4 GiB, and the expected `vault_corrupt` means that it is refused as a damaged
  // header. The other cases use the right passphrase, so their codes come from the edited header.
  const Case cases[] = {
      {"wrong passphrase", "SELECT 1", "not the passphrase", ErrorCode::wrong_passphrase},
      {"no key id", "UPDATE vault_header SET key_id = NULL", kPassphrase, ErrorCode::vault_corrupt},
      {"huge memory", "UPDATE vault_header SET m_cost_kib = 4194304, key_id = key_id", kPassphrase,
       ErrorCode::vault_corrupt},
      {"short wrapped key", "UPDATE vault_header SET wrapped_mk = zeroblob(11)", kPassphrase, ErrorCode::vault_corrupt},
      {"no Vault", "DELETE FROM vault_header", kPassphrase, ErrorCode::vault_not_set_up},
  };
  for (const Case& c : cases) {
    SetUp();  // a fresh store for each case
    // `SetUp` has already unlocked this store once, so the refusal below is due to the case and
    // not to a broken fixture.
    exec(c.sql);
    auto r = vault_unlock_with_passphrase(store(), c.passphrase, 15);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().code(), c.code) << c.what;
  }
}

TEST_F(VaultUnlockTest, UnlockReconcilesLabels) {
  const Note tampered = seal("<p>one</p>", "Sealed name");
  const Note legacy = seal("<p>two</p>", "Old entry");
  // A plain label changed behind the Vault's back, and an entry from before
  // sealed labels.
  exec("UPDATE vault_entries SET label = 'Changed' WHERE note_id = ?1", {tampered.id});
  // Without its sealed label this entry has only the plain one, so the reconciliation has to seal
  // that; the tampered entry goes the other way, from sealed label back to plain.
  exec("UPDATE vault_entries SET label_nonce = NULL, label_ct = NULL WHERE note_id = ?1", {legacy.id});
  exec("INSERT INTO settings (key, json) VALUES ('sync_vault', 'true')");
  exec("UPDATE stacks SET sync = 'drive'");
  // Taken after sealing and after switching sync on, so the difference below counts only what the
  // unlock writes.
  const auto log_before = count("SELECT count(*) FROM change_log");

  auto r = vault_unlock_with_passphrase(store(), kPassphrase, 15);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->labels.rows_changed);
  EXPECT_TRUE(r->labels.change_log_written);
  EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {tampered.id}), "Sealed name");
  // Both entries have a sealed label again: the tampered one kept its own and the legacy one
  // gained one.
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE label_ct IS NOT NULL"), 2);
  // Only the upgrade is queued for the drives, with every field.
  EXPECT_EQ(count("SELECT count(*) FROM change_log") - log_before, 1);
  // 511 is nine set bits, 2^9 - 1.
  EXPECT_EQ(count("SELECT fields FROM change_log ORDER BY seq DESC LIMIT 1"), 511);

  // The first unlock repaired everything, so a second one must find nothing to change.
  auto again = vault_unlock_with_passphrase(store(), kPassphrase, 15);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->labels.rows_changed);
}

TEST_F(VaultUnlockTest, RealCostsSetUpAndUnlock) {
  // The fixture's header carries the small test costs; it has to go so that the Vault can be
  // created with the real ones.
  exec("DELETE FROM vault_header");
  auto created = core_vault_create(store(), "eight chars+", 15);
  ASSERT_TRUE(created) << created.error().display();
  // Packs three columns into one number: 65536 * 100 + 3 * 10 + 1 = 6553631, meaning 65536 KiB, 3
  // passes and 1 lane.
  EXPECT_EQ(count("SELECT m_cost_kib * 100 + t_cost * 10 + p_cost FROM vault_header"), 6553600 + 31);
  auto unlocked = vault_unlock_with_passphrase(store(), "eight chars+", 15);
  ASSERT_TRUE(unlocked) << unlocked.error().display();
  EXPECT_EQ(vault_session_key_id(*unlocked->session), vault_session_key_id(**created));
}

TEST_F(VaultUnlockTest, BatchSealIsAllOrNothing) {
  const Note a = create("<p>alpha 1111</p>");
  const Note b = create("<p>beta 2222</p>");
  const Note sealed = seal("<p>gamma</p>");
  // The note that is already sealed comes last, so sealing one by one would have done the first
  // two before failing. The count staying at 1 shows that neither was kept.
  const std::vector<std::string> ids{a.id, b.id, sealed.id};
  auto refused = vault_seal_notes(store(), *session_, ids);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ErrorCode::already_vaulted);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 1);

  // A repeated id and an empty list are both refused as bad input.
  const std::vector<std::string> twice{a.id, a.id};
  EXPECT_EQ(vault_seal_notes(store(), *session_, twice).error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(vault_seal_notes(store(), *session_, {}).error().code(), ErrorCode::invalid_input);

  const std::vector<std::string> two{a.id, b.id};
  auto done = vault_seal_notes(store(), *session_, two);
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(*done, 2u);
  // All three notes in the store are sealed by now, so no plain body may remain.
  EXPECT_EQ(count("SELECT count(*) FROM bodies"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), 3);

  // The session object lives on without its key, and sealing must then answer `vault_locked`.
  vault_session_forget_key(*session_);
  const Note c = create("<p>delta</p>");
  const std::vector<std::string> locked{c.id};
  EXPECT_EQ(vault_seal_notes(store(), *session_, locked).error().code(), ErrorCode::vault_locked);
}

TEST_F(VaultUnlockTest, Relabel) {
  const Note sealed = seal("<p>pin 1234</p>", "Bank");
  // The spaces around the label are trimmed before it is stored.
  auto r = vault_relabel_note(store(), *session_, sealed.id, "  Card PIN ");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->vault_label, "Card PIN");
  // The two stamps are compared with each other, so the test needs no fixed clock.
  EXPECT_EQ(text("SELECT modified_at FROM notes WHERE id = ?1", {sealed.id}),
            text("SELECT touched_at FROM notes WHERE id = ?1", {sealed.id}));

  // An entry that names no key can still be relabelled while its key is the current one.
  exec("UPDATE vault_entries SET key_id = NULL");
  EXPECT_TRUE(vault_relabel_note(store(), *session_, sealed.id, "Null key"));

  const Note plain = create("<p>plain</p>");
  EXPECT_EQ(vault_relabel_note(store(), *session_, plain.id, "x").error().code(), ErrorCode::not_vaulted);
  EXPECT_EQ(vault_relabel_note(store(), *session_, sealed.id, std::string(81, 'x')).error().code(),
            ErrorCode::invalid_input);

  // Puts the key id back on the entry, and must run before `retire_current_key` replaces
  // `key_id_`. The entry then names the old key while `session_` is opened under the new one, so
  // relabelling ends in `crypto_failure`.
  exec("UPDATE vault_entries SET key_id = ?1", {key_id_});
  retire_current_key();
  EXPECT_EQ(vault_relabel_note(store(), *session_, sealed.id, "Later").error().code(), ErrorCode::crypto_failure);
}

}  // namespace
}  // namespace quillory
