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

// A drive record's retired keys at adoption: what the record's key opens is
// kept as it came and in its order; the record's own key id, a key wrapped
// under another master key, an empty or short blob and a wrap of a key that
// is not 32 bytes leave the list.
TEST(VaultRetiredKey, KeepOpenableKeepsWhatTheRecordsKeyOpens) {
  SecretBytes drive(kVaultKeySize), older(kVaultKeySize), retired(kVaultKeySize);
  for (SecretBytes* k : {&drive, &older, &retired}) ASSERT_TRUE(vault_random_bytes(k->span()));
  const std::string own(32, 'c'), a(32, 'a'), b(32, 'b'), d(32, 'd'), e(32, 'e'), f(32, 'f');
  const auto wrap = [&](const SecretBytes& under, const std::string& id) {
    return *vault_retired_key_wrap(under.span(), id, retired.span());
  };
  auto short_key = vault_aead_seal(drive.span(), std::string(kVaultRetiredKeyPrefix) + f, std::string(31, 'k'));
  ASSERT_TRUE(short_key);

  const std::vector<RetiredKey> given = {
      {b, wrap(drive, b)},
      {own, wrap(drive, own)},            // the record's own key id: never kept
      {d, wrap(older, d)},                // wrapped under another master key
      {e, {}},                            // an empty blob
      {e, std::vector<std::uint8_t>(11)},  // shorter than a nonce
      {f, vault_join_sealed(*short_key)},  // not a 32-byte key
      {a, wrap(drive, a)},
      {a, wrap(drive, a)},  // the same id twice: each on its own
  };
  const std::vector<RetiredKey> kept = vault_retired_keep_openable(given, own, drive.span());
  const std::vector<RetiredKey> expected = {given[0], given[6], given[7]};
  EXPECT_EQ(kept, expected);
  EXPECT_TRUE(vault_retired_keep_openable({}, own, drive.span()).empty());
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
