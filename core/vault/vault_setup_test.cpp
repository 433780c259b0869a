/*
 * Tests creating a vault in a real test store and unwrapping its master key from a header. The
 * first fixture opens a fresh store for each test and covers the passphrase rule and two setups
 * racing for the single header row, then follows the stored header back to a key that works with
 * the winning session. The second needs no store: it builds headers in memory at very low
 * derivation costs and damages them one field at a time. The error code shows how far an unwrap
 * got before it stopped, so the tables also pin down the order of its checks.
 */
#include "core/vault/vault_setup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/test_store.h"
#include "core/vault/vault_crypto.h"

namespace quillory {

namespace {

class VaultSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts.has_value()) << ts.error().display();
    // The optional lets the store be opened in SetUp, where a failure can be asserted, instead of
    // in the constructor.
    ts_.emplace(std::move(*ts));
  }
  const Store& store() const { return ts_->store(); }

  // Answers -1 when the read fails, a value no count can have, so the caller's comparison fails
  // too. The table name is joined into the text because SQL cannot bind an identifier.
  std::int64_t count(const std::string& table) {
    auto r = store_read(store(), [&](Connection& c) {
      return core_result(query_row(c, "SELECT count(*) FROM " + table, {}, rows::i64_0));
    });
    EXPECT_TRUE(r.has_value());
    return r ? *r : -1;
  }
  VaultHeader header() {
    auto r = store_read(store(), [](Connection& c) { return vault_header_read(c); });
    EXPECT_TRUE(r.has_value() && r->has_value());
    // Falls back to an empty header after a failed read, so the test goes on to fail its checks
    // instead of reading a missing value.
    return r && *r ? std::move(**r) : VaultHeader{};
  }
  // Any header row, so a setup stops at its existence check.
  void put_placeholder_header() {
    auto r = store_read(store(), [](Connection& c) {
      return core_result(execute(c,
                                 "INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, "
                                 "created_at, changed_at) VALUES (1, x'00', 8, 1, 1, x'00', x'00', 'x', 'x')",
                                 {}));
    });
    ASSERT_TRUE(r.has_value());
  }

 private:
  std::optional<TestStore> ts_;
};

bool lower_hex(const std::string& s) {
  for (char ch : s) {
    // The cast matters: passing a negative char to isdigit is undefined. An empty string passes
    // this function, so callers check the length as well.
    if (!std::isdigit(static_cast<unsigned char>(ch)) && (ch < 'a' || ch > 'f')) return false;
  }
  return true;
}

TEST_F(VaultSetupTest, PassphraseNeedsEightCharactersCountedUntrimmed) {
  // A header already exists, so an accepted passphrase stops at
  // vault_already_set_up instead of running the 64 MiB derivation.
  put_placeholder_header();
  struct Case {
    const char* passphrase;
    ErrorCode code;
  };
  // The seven accented letters are 14 bytes but 7 characters, so a byte count would wrongly accept
  // them. The padded " abcdef " reaches 8 through its two spaces, which shows that nothing is
  // trimmed.
  const Case cases[] = {
      {"abcdefg", ErrorCode::invalid_input},
      {"", ErrorCode::invalid_input},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", ErrorCode::invalid_input},  // 7 × é, 14 bytes
      {"\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91"
       "\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91",
       ErrorCode::vault_already_set_up},  // 8 four-byte characters, 32 bytes
      {" abcdef ", ErrorCode::vault_already_set_up},
      {"abcdefgh", ErrorCode::vault_already_set_up},
  };
  for (const auto& c : cases) {
    auto r = core_vault_create(store(), c.passphrase, 15);
    ASSERT_FALSE(r.has_value()) << c.passphrase;
    EXPECT_EQ(r.error().code(), c.code) << c.passphrase;
    if (c.code == ErrorCode::invalid_input) {
      EXPECT_EQ(r.error().detail(), "a vault passphrase needs at least 8 characters");
    }
  }
  // Still the placeholder row alone: no refused setup added another.
  EXPECT_EQ(count("vault_header"), 1);
}

TEST_F(VaultSetupTest, RacingSetupsLeaveOneFreshHeaderThatOnlyThePassphraseOpens) {
  // Both setups pass the first existence check and derive at the same time;
  // the write's own check must turn the later one away.
  const Timestamp before = time_now_ms();
  // Result needs a starting value, so both begin as errors. Each thread writes its own element,
  // and they are read after the joins, so no lock is needed.
  Result<std::shared_ptr<VaultSession>> results[2] = {fail(CoreError::internal()), fail(CoreError::internal())};
  const std::string passphrases[2] = {"first passphrase", "second passphrase"};
  {
    std::thread a([&] { results[0] = core_vault_create(store(), passphrases[0], 30); });
    std::thread b([&] { results[1] = core_vault_create(store(), passphrases[1], 30); });
    a.join();
    b.join();
  }
  // Exactly one setup may succeed; two successes or two failures both make the values equal.
  ASSERT_NE(results[0].has_value(), results[1].has_value());
  const int won = results[0].has_value() ? 0 : 1;
  EXPECT_EQ(results[1 - won].error().code(), ErrorCode::vault_already_set_up);
  EXPECT_EQ(count("vault_header"), 1);
  EXPECT_EQ(count("vault_entries"), 0);
  EXPECT_EQ(count("vault_keys"), 0);

  const VaultHeader h = header();
  EXPECT_EQ(h.salt.size(), 16u);
  // 12 bytes of nonce, the 32-byte key and a 16-byte tag make 60. The check value below has the
  // same 28 bytes of overhead, which leaves 12 of its 40 for the marker.
  EXPECT_EQ(h.wrapped_mk.size(), 60u);
  EXPECT_EQ(h.kcv.size(), 40u);
  EXPECT_EQ(h.m_cost_kib, 65536u);
  EXPECT_EQ(h.t_cost, 3u);
  EXPECT_EQ(h.p_cost, 1u);
  EXPECT_EQ(h.generation, 0);
  ASSERT_TRUE(h.key_id.has_value());
  EXPECT_EQ(h.key_id->size(), 32u);
  EXPECT_TRUE(lower_hex(*h.key_id)) << *h.key_id;

  // The version, the kdf name and the equality of the two stamps are read straight from the row,
  // with SQLite itself comparing the stamps.
  auto fixed = store_read(store(), [](Connection& c) {
    return core_result(query_row(c, "SELECT version, kdf, created_at = changed_at, created_at FROM vault_header", {},
                                 [](const Row& r) -> SqlResult<std::tuple<std::int64_t, std::string, bool, Timestamp>> {
                                   auto v = r.i64(0);
                                   auto k = r.text(1);
                                   auto same = r.boolean(2);
                                   auto at = r.stamp(3);
                                   // The four columns are dereferenced together below, so one that
                                   // cannot be read must turn into an error first.
                                   if (!v || !k || !same || !at) return sql_fail(SqliteError::missing_row());
                                   return std::tuple{*v, *k, *same, *at};
                                 }));
  });
  ASSERT_TRUE(fixed.has_value()) << fixed.error().display();
  const auto& [version, kdf, same_stamps, created_at] = *fixed;
  EXPECT_EQ(version, 1);
  EXPECT_EQ(kdf, "argon2id");
  EXPECT_TRUE(same_stamps);

  // The reference stays valid because `results` keeps the shared pointer for the rest of the test.
  const VaultSession& session = **results[won];
  EXPECT_EQ(vault_session_key_id(session), h.key_id);
  // The session and the row must carry the same instant, so the 30 minutes count from created_at
  // and not from the end of the derivation.
  EXPECT_EQ(vault_session_unlocked_at(session), created_at);
  EXPECT_GE(created_at, before);
  EXPECT_EQ(vault_session_expiry(session), created_at + std::chrono::minutes{30});
  EXPECT_TRUE(vault_is_unlocked(session));

  // Goes the whole way a later unlock would: the header as read back from the store, and the
  // winner's passphrase.
  auto key = vault_unwrap_master_key(h, passphrases[won]);
  ASSERT_TRUE(key.has_value()) << key.error().display();
  auto sealed = vault_session_seal(session, "note", "body");  // the session holds the unwrapped key
  ASSERT_TRUE(sealed.has_value());
  auto opened = vault_aead_open(key->span(), "note", sealed->nonce, sealed->ciphertext);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->view(), "body");
  // The loser's passphrase must not open the stored header, so nothing of its setup got into the
  // row.
  auto wrong = vault_unwrap_master_key(h, passphrases[1 - won]);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().code(), ErrorCode::wrong_passphrase);

  auto again = core_vault_create(store(), "a third passphrase", 15);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code(), ErrorCode::vault_already_set_up);
}

// Unwrapping headers built here with cheap Argon2id parameters.
class VaultUnwrapTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kPassphrase = "correct horse";
  const std::vector<std::uint8_t> master_ = std::vector<std::uint8_t>(kVaultKeySize, 0x33);

  // A sound header; `key_bytes` and `marker` let a test wrap something else.
  VaultHeader make_header(std::span<const std::uint8_t> key_bytes = {}) const {
    // An empty span stands for the normal case, the 32-byte master key.
    if (key_bytes.empty()) key_bytes = master_;
    VaultHeader h;
    h.salt.assign(16, 9);
    // 8 KiB, one pass and one lane are the lowest costs accepted, which keeps the many derivations
    // in these tests quick.
    h.m_cost_kib = 8;
    h.t_cost = 1;
    h.p_cost = 1;
    auto kek = vault_kdf_argon2id(kPassphrase, h.salt, h.m_cost_kib, h.t_cost, h.p_cost);
    EXPECT_TRUE(kek.has_value());
    auto wrapped = vault_aead_seal(kek->span(), vault_bytes(kVaultWrapLabel), key_bytes);
    // Made under master_ even when `key_bytes` wraps something else, so the check value itself is
    // sound in each header built here.
    auto kcv = vault_aead_seal(master_, kVaultKeyCheckLabel, kVaultKeyCheckMarker);
    EXPECT_TRUE(wrapped.has_value() && kcv.has_value());
    h.wrapped_mk = vault_join_sealed(*wrapped);
    h.kcv = vault_join_sealed(*kcv);
    h.key_id = std::string(32, 'a');
    return h;
  }
};

TEST_F(VaultUnwrapTest, RightPassphraseGivesTheSameKeyEveryTime) {
  const VaultHeader h = make_header();
  // The second round shows that unwrapping leaves the header usable and depends on nothing but the
  // header and the passphrase.
  for (int i = 0; i < 2; ++i) {
    auto key = vault_unwrap_master_key(h, kPassphrase);
    ASSERT_TRUE(key.has_value()) << key.error().display();
    EXPECT_EQ(std::vector<std::uint8_t>(key->span().begin(), key->span().end()), master_);
  }
  // Differs from the right passphrase in its last letter alone.
  auto wrong = vault_unwrap_master_key(h, "correct horsf");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().code(), ErrorCode::wrong_passphrase);
  auto empty = vault_unwrap_master_key(h, "");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().code(), ErrorCode::wrong_passphrase) << "no length rule when unwrapping";
}

TEST_F(VaultUnwrapTest, ParametersOutOfRangeAreRefusedBeforeAnyDerivation) {
  // The salt is too short to derive with: a check that ran after the
  // derivation would answer crypto_failure instead of vault_corrupt.
  struct Case {
    const char* what;
    std::uint32_t m, t, p;
    ErrorCode code;
  };
  // Most rows sit right at a limit. Two lanes need 2 × 8 = 16 KiB, so 15 is refused and 16 passes;
  // 1'048'576 KiB is 1 GiB, and one more is too much. The 65 lanes get 1024 KiB, more than the 520
  // they need, so it is the lane limit that refuses them. Usable sets get as far as the
  // derivation, which then fails on the salt.
  const Case cases[] = {
      {"no passes", 8, 0, 1, ErrorCode::vault_corrupt},
      {"memory under 8 KiB", 7, 1, 1, ErrorCode::vault_corrupt},
      {"no lanes", 8, 1, 0, ErrorCode::vault_corrupt},
      {"lanes above 0xFFFFFF", 0xFFFFFFFFu, 1, 0x1000000, ErrorCode::vault_corrupt},
      // A damaged or restored header must not make an unlock exhaust memory.
      {"65 passes", 8, 65, 1, ErrorCode::vault_corrupt},
      {"65 lanes", 1024, 1, 65, ErrorCode::vault_corrupt},
      {"memory above 1 GiB", 1'048'577, 1, 1, ErrorCode::vault_corrupt},
      {"largest usable set", 1'048'576, 64, 64, ErrorCode::crypto_failure},
      {"memory under 8 KiB per lane", 15, 1, 2, ErrorCode::vault_corrupt},
      {"smallest usable set", 8, 1, 1, ErrorCode::crypto_failure},
      {"8 KiB per lane exactly", 16, 1, 2, ErrorCode::crypto_failure},
  };
  for (const auto& c : cases) {
    VaultHeader h = make_header();
    // Four bytes is below the eight that Argon2 requires of a salt.
    h.salt.assign(4, 9);
    h.m_cost_kib = c.m;
    h.t_cost = c.t;
    h.p_cost = c.p;
    auto r = vault_unwrap_master_key(h, kPassphrase);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code(), c.code) << c.what;
  }
}

TEST_F(VaultUnwrapTest, DamagedWrappedValuesTellCorruptionFromAWrongPassphrase) {
  const VaultHeader sound = make_header();
  // One byte short of a master key; it is wrapped correctly below, so its tag verifies and the
  // length is what is wrong.
  const std::vector<std::uint8_t> short_key(master_.begin(), master_.end() - 1);
  struct Case {
    const char* what;
    VaultHeader header;
    ErrorCode code;
  };
  // Edits a copy of the sound header, so each case carries a single fault and the damage does not
  // add up.
  auto changed = [&](auto edit) {
    VaultHeader h = sound;
    edit(h);
    return h;
  };
  // Faults in the check value show up after the passphrase has opened the wrapped key, so they
  // count as corruption. A bad tag on the wrapped key looks like a wrong passphrase, and so does a
  // changed salt, which derives another key. At 20 bytes the wrapped key still splits into a nonce
  // and 8 bytes, too few for a tag; at 11 it cannot be split and is corrupt. A 7-byte salt stops
  // the derivation itself.
  const Case cases[] = {
      {"kcv byte flipped", changed([](VaultHeader& h) { h.kcv[20] ^= 0x01; }), ErrorCode::vault_corrupt},
      {"kcv nonce byte flipped", changed([](VaultHeader& h) { h.kcv[0] ^= 0x01; }), ErrorCode::vault_corrupt},
      {"kcv of 11 bytes", changed([](VaultHeader& h) { h.kcv.resize(11); }), ErrorCode::vault_corrupt},
      {"kcv of 12 bytes", changed([](VaultHeader& h) { h.kcv.resize(12); }), ErrorCode::vault_corrupt},
      {"wrapped key byte flipped", changed([](VaultHeader& h) { h.wrapped_mk[40] ^= 0x01; }),
       ErrorCode::wrong_passphrase},
      {"wrapped key of 20 bytes", changed([](VaultHeader& h) { h.wrapped_mk.resize(20); }),
       ErrorCode::wrong_passphrase},
      {"wrapped key of 11 bytes", changed([](VaultHeader& h) { h.wrapped_mk.resize(11); }), ErrorCode::vault_corrupt},
      {"wrapped key of 31 bytes", make_header(short_key), ErrorCode::vault_corrupt},
      {"other salt", changed([](VaultHeader& h) { h.salt[0] ^= 0x01; }), ErrorCode::wrong_passphrase},
      {"unusable salt", changed([](VaultHeader& h) { h.salt.resize(7); }), ErrorCode::crypto_failure},
  };
  for (const auto& c : cases) {
    // The passphrase is right in each case, so the header alone accounts for the error.
    auto r = vault_unwrap_master_key(c.header, kPassphrase);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code(), c.code) << c.what;
  }
}

}  // namespace
}  // namespace quillory
