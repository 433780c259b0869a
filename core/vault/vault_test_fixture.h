// Test support for the Vault: a real store with one stack and a Vault set up
// under a passphrase with the smallest Argon2id costs the Vault accepts
// (8 KiB, 1 pass, 1 lane), so unlocks run fast; the real costs are exercised
// by the tests of setup and of passphrase changes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/notes/notes_test_fixture.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_keys.h"
#include "core/vault/vault_seal.h"
#include "core/vault/vault_session.h"
#include "core/vault/vault_sealing.h"
#include "core/vault/vault_unlock.h"

namespace quillory::vault_test {

inline constexpr const char* kPassphrase = "correct horse battery";

class VaultTest : public notes_test::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    master_ = set_up_vault(kPassphrase);
    session_ = unlock();
  }

  // Writes a header whose key opens with `passphrase`; answers the master key.
  SecretBytes set_up_vault(std::string_view passphrase, std::int64_t generation = 0) {
    SecretBytes master(kVaultKeySize);
    EXPECT_TRUE(vault_random_bytes(master.span()));
    std::vector<std::uint8_t> salt(16);
    EXPECT_TRUE(vault_random_bytes(salt));
    auto kek = vault_kdf_argon2id(passphrase, salt, 8, 1, 1);
    EXPECT_TRUE(kek);
    auto wrapped = vault_aead_seal(kek->span(), vault_bytes(kVaultWrapLabel), master.span());
    auto kcv = vault_aead_seal(master.span(), kVaultKeyCheckLabel, kVaultKeyCheckMarker);
    key_id_ = *vault_new_key_id();
    exec("INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, created_at, changed_at, "
         "key_id, generation) VALUES (1, ?1, 8, 1, 1, ?2, ?3, ?4, ?4, ?5, ?6)",
         {salt, vault_join_sealed(*wrapped), vault_join_sealed(*kcv), time_format_stamp(time_now_ms()), key_id_,
          generation});
    return master;
  }

  std::shared_ptr<VaultSession> unlock(std::string_view passphrase = kPassphrase) {
    auto r = vault_unlock_with_passphrase(store(), passphrase, 60);
    EXPECT_TRUE(r) << r.error().display();
    return r ? r->session : nullptr;
  }

  Note seal(const std::string& html, const std::string& label = "Label") {
    Note plain = create(html);
    auto r = vault_seal_note(store(), *session_, plain.id, label);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Note{};
  }

  // Moves the Vault to a new current key the way a key change does, keeping
  // the old one as a retired key; entries stay under the old key.
  void retire_current_key(std::string_view passphrase = kPassphrase) {
    const std::string old_id = key_id_;
    SecretBytes old = std::move(master_);
    VaultRetiredKeys retired;
    auto read = store_read(store(), [](Connection& c) { return vault_keys_read(c); });
    ASSERT_TRUE(read);
    exec("DELETE FROM vault_header");
    master_ = set_up_vault(passphrase);
    auto list = vault_retire_keys(old.span(), old_id, *read, master_.span());
    ASSERT_TRUE(list) << list.error().display();
    exec("DELETE FROM vault_keys");
    for (const auto& [id, wrapped] : *list) {
      exec("INSERT INTO vault_keys (key_id, wrapped) VALUES (?1, ?2)", {id, wrapped});
    }
    session_ = unlock(passphrase);
  }

  Bytes blob(std::string_view sql, Params params = {}) {
    SqlValue v = scalar(sql, params);
    return v.as_bytes() ? *v.as_bytes() : Bytes{};
  }

  SecretBytes master_;
  std::string key_id_;
  std::shared_ptr<VaultSession> session_;
};

}  // namespace quillory::vault_test
