// The keys around the master key against a real store: the key check, the
// retired-key wrap, key classification, the key state guard and the keyed
// chunk hash.
#include <gtest/gtest.h>

#include "core/vault/vault_keys.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using vault_test::VaultTest;

class VaultKeysTest : public VaultTest {
 protected:
  template <class F>
  auto read(F&& f) {
    return store_read(store(), std::forward<F>(f));
  }
};

TEST_F(VaultKeysTest, KeyCheckProvesTheCurrentKeyOnly) {
  EXPECT_TRUE(read([&](Connection& c) { return vault_check_key(c, master_.span()); }));

  SecretBytes other(kVaultKeySize);
  ASSERT_TRUE(vault_random_bytes(other.span()));
  auto wrong = read([&](Connection& c) { return vault_check_key(c, other.span()); });
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code(), ErrorCode::vault_corrupt);

  // Sealed under the right key and label, but not the marker.
  auto foreign = vault_aead_seal(master_.span(), kVaultKeyCheckLabel, "another-text");
  exec("UPDATE vault_header SET kcv = ?1", {vault_join_sealed(*foreign)});
  auto resealed = read([&](Connection& c) { return vault_check_key(c, master_.span()); });
  ASSERT_FALSE(resealed);
  EXPECT_EQ(resealed.error().code(), ErrorCode::vault_corrupt);

  exec("UPDATE vault_header SET kcv = zeroblob(11)");
  EXPECT_EQ(read([&](Connection& c) { return vault_check_key(c, master_.span()); }).error().code(),
            ErrorCode::vault_corrupt);
  exec("DELETE FROM vault_header");
  EXPECT_EQ(read([&](Connection& c) { return vault_check_key(c, master_.span()); }).error().code(),
            ErrorCode::vault_not_set_up);
}

TEST(VaultRetiredKey, WrapIsBoundToItsKeyId) {
  SecretBytes current(kVaultKeySize), retired(kVaultKeySize);
  ASSERT_TRUE(vault_random_bytes(current.span()));
  ASSERT_TRUE(vault_random_bytes(retired.span()));
  const std::string a(32, 'a'), b(32, 'b');
  auto wrapped = vault_retired_key_wrap(current.span(), a, retired.span());
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->size(), 60u);
  auto opened = vault_retired_key_open(current.span(), a, *wrapped);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->view(), retired.view());
  EXPECT_EQ(vault_retired_key_open(current.span(), b, *wrapped).error().code(), ErrorCode::crypto_failure);
  EXPECT_EQ(vault_retired_key_open(current.span(), a, std::span(*wrapped).first(11)).error().code(),
            ErrorCode::crypto_failure);
}

TEST_F(VaultKeysTest, ClassificationAndGuard) {
  const std::string old_id = key_id_;
  retire_current_key();
  const std::string stranger(32, 'f');
  struct Case {
    std::string id;
    bool known;
  };
  for (const Case& c : {Case{key_id_, true}, Case{old_id, true}, Case{stranger, false}}) {
    EXPECT_EQ(*read([&](Connection& conn) { return vault_key_ids_known(conn, c.id); }), c.known) << c.id;
    EXPECT_EQ(*read([&](Connection& conn) { return vault_key_id_unknown(conn, c.id); }), !c.known) << c.id;
  }

  auto retired = *read([](Connection& c) { return vault_keys_read(c); });
  EXPECT_TRUE(read([&](Connection& c) { return vault_key_state_unchanged(c, key_id_, retired); }));
  EXPECT_EQ(read([&](Connection& c) { return vault_key_state_unchanged(c, old_id, retired); }).error().code(),
            ErrorCode::busy);
  auto changed = retired;
  changed.begin()->second[20] ^= 1;
  EXPECT_EQ(read([&](Connection& c) { return vault_key_state_unchanged(c, key_id_, changed); }).error().code(),
            ErrorCode::busy);

  // Without a current key id every id is unknown.
  exec("UPDATE vault_header SET key_id = NULL");
  EXPECT_TRUE(*read([&](Connection& c) { return vault_key_id_unknown(c, old_id); }));
}

TEST_F(VaultKeysTest, KeyedChunkHashUnderCurrentAndRetiredKeys) {
  auto lf = vault_keyed_chunk_hash(*session_, "line one\nline two");
  ASSERT_TRUE(lf);
  EXPECT_EQ(lf->size(), 67u);
  EXPECT_TRUE(lf->starts_with("k1:"));
  // The import's normal form: CR LF, lone CR and NUL do not change the hash.
  EXPECT_EQ(*vault_keyed_chunk_hash(*session_, std::string("line one\r\nline\0 two", 19)), *lf);
  EXPECT_EQ(*vault_keyed_chunk_hash(*session_, "line one\rline two"), *lf);

  const std::string old_id = key_id_;
  auto under_old = *vault_hmac_sha256(master_.span(), "secret chunk");
  retire_current_key();
  auto ctx = *read([&](Connection& c) { return vault_key_context(c, *session_); });
  const VaultKeyRef old_ref = vault_key_ref(ctx, old_id);
  ASSERT_EQ(old_ref.kind, VaultKeyRef::Kind::retired);
  EXPECT_EQ(*vault_session_keyed_hash(*session_, old_ref, "secret chunk"), under_old);
  EXPECT_NE(*vault_keyed_chunk_hash(*session_, "secret chunk"), under_old);
  EXPECT_EQ(vault_session_keyed_hash(*session_, vault_key_ref(ctx, std::string(32, 'e')), "x").error().code(),
            ErrorCode::crypto_failure);
  vault_session_forget_key(*session_);
  EXPECT_EQ(vault_keyed_chunk_hash(*session_, "x").error().code(), ErrorCode::vault_locked);
}

}  // namespace
}  // namespace quillory
