/*
 * Checks the Vault's primitives from two sides. Fixed reference outputs pin the exact AES-256-GCM
 * and Argon2id variants, which sealing and opening with the same code could not show. Round trips
 * under one shared test key then cover sizes, fresh nonces and the joined form, and tables of
 * damaged or refused inputs check that failures come back as crypto_failure. The hex helpers only
 * turn reference values into bytes and results into readable text.
 */
#include "core/vault/vault_crypto.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace quillory {
namespace {

// Reads two digits per byte. The bound i + 1 < size leaves out a lone last digit and also holds
// for an empty text, where size - 1 would wrap around.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// The high four bits come first, so the byte 0xce becomes "ce", the order from_hex reads.
std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

const std::vector<std::uint8_t> kKey(kVaultKeySize, 0x42);

TEST(VaultCryptoTest, OpensTheGcmReferenceVectorWithTheTagAfterTheText) {
  // AES-256-GCM reference case: zero key, zero 96-bit nonce, one zero block,
  // no associated data. Catches a tag placed before the text or a wrong mode.
  const std::vector<std::uint8_t> zero_key(32, 0), zero_nonce(12, 0);
  // 32 bytes: the first 16 are the encrypted block and the last 16 the tag.
  const auto ciphertext = from_hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
  // The empty associated data is spelled out as a byte span because a bare {} would fit both
  // overloads of vault_aead_open.
  auto plain = vault_aead_open(zero_key, std::span<const std::uint8_t>{}, zero_nonce, ciphertext);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(to_hex(plain->span()), std::string(32, '0'));
}

TEST(VaultCryptoTest, SealOpensBackWithAFreshNonceAndATagOfSixteenBytes) {
  // The same key, associated data and text are sealed twice, so only the random nonce can make the
  // two results differ.
  auto a = vault_aead_seal(kKey, "note-1", "<p>secret</p>");
  auto b = vault_aead_seal(kKey, "note-1", "<p>secret</p>");
  ASSERT_TRUE(a.has_value() && b.has_value());
  // The text is 13 bytes, so the ciphertext has to be 13 + 16 = 29.
  EXPECT_EQ(a->ciphertext.size(), std::string_view("<p>secret</p>").size() + kVaultTagSize);
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->ciphertext, b->ciphertext);
  auto opened = vault_aead_open(kKey, "note-1", a->nonce, a->ciphertext);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->view(), "<p>secret</p>");

  // With nothing to encrypt the ciphertext is the tag alone, and opening it must give an empty
  // value, not an error.
  auto empty = vault_aead_seal(kKey, "", "");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->ciphertext.size(), kVaultTagSize);
  auto opened_empty = vault_aead_open(kKey, "", empty->nonce, empty->ciphertext);
  ASSERT_TRUE(opened_empty.has_value());
  EXPECT_TRUE(opened_empty->empty());

  // Here 12 + 29 = 41 bytes, with the nonce first.
  const auto joined = vault_join_sealed(*a);
  ASSERT_EQ(joined.size(), kVaultNonceSize + a->ciphertext.size());
  EXPECT_TRUE(std::equal(a->nonce.begin(), a->nonce.end(), joined.begin()));
  EXPECT_TRUE(std::equal(a->ciphertext.begin(), a->ciphertext.end(), joined.begin() + kVaultNonceSize));
}

TEST(VaultCryptoTest, EveryDamagedInputFailsAsCryptoFailure) {
  auto sealed = vault_aead_seal(kKey, "note-1", "body text");
  ASSERT_TRUE(sealed.has_value());
  const std::vector<std::uint8_t> nonce(sealed->nonce.begin(), sealed->nonce.end());
  const std::vector<std::uint8_t>& ct = sealed->ciphertext;

  // Takes the bytes by value, so the sound nonce and ciphertext stay intact for the other cases.
  auto flipped = [](std::vector<std::uint8_t> v, std::size_t i) {
    v[i] ^= 0x01;
    return v;
  };
  std::vector<std::uint8_t> other_key = kKey;
  other_key[31] ^= 0x80;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> key, nonce, ciphertext;
    std::string ad;
  };
  // Each row spoils one input and keeps the rest sound, so a failure points at that input. "body
  // text" seals to 9 + 16 = 25 bytes; with the last one cut off, 24 remain, still longer than a
  // tag, so that row must fail at the tag check and not for its length.
  const Case cases[] = {
      {"text byte flipped", kKey, nonce, flipped(ct, 0), "note-1"},
      {"tag byte flipped", kKey, nonce, flipped(ct, ct.size() - 1), "note-1"},
      {"nonce byte flipped", kKey, flipped(nonce, 5), ct, "note-1"},
      {"other associated data", kKey, nonce, ct, "note-2"},
      {"no associated data", kKey, nonce, ct, ""},
      {"other key", other_key, nonce, ct, "note-1"},
      {"key of 31 bytes", std::vector<std::uint8_t>(kKey.begin(), kKey.end() - 1), nonce, ct, "note-1"},
      {"nonce of 11 bytes", kKey, std::vector<std::uint8_t>(nonce.begin(), nonce.end() - 1), ct, "note-1"},
      {"nonce of 13 bytes", kKey, [&] { auto n = nonce; n.push_back(0); return n; }(), ct, "note-1"},
      {"ciphertext shorter than a tag", kKey, nonce, std::vector<std::uint8_t>(ct.begin(), ct.begin() + 15), "note-1"},
      {"tag cut off", kKey, nonce, std::vector<std::uint8_t>(ct.begin(), ct.end() - 1), "note-1"},
  };
  for (const auto& c : cases) {
    auto r = vault_aead_open(c.key, c.ad, c.nonce, c.ciphertext);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code(), ErrorCode::crypto_failure) << c.what;
  }

  // 16 bytes is a valid AES-128 key size, so this shows that sealing insists on 32 and does not
  // fall back to a smaller cipher.
  auto bad_key = vault_aead_seal(std::vector<std::uint8_t>(16, 1), "", "x");
  ASSERT_FALSE(bad_key.has_value());
  EXPECT_EQ(bad_key.error().code(), ErrorCode::crypto_failure);
}

TEST(VaultCryptoTest, Argon2idMatchesTheReferenceVector) {
  // Argon2id v0x13 reference: "password", salt "somesalt", 64 MiB, 2 passes,
  // 1 lane, 32 bytes. Catches swapped cost parameters, another variant or version.
  auto key = vault_kdf_argon2id("password", vault_bytes("somesalt"), 65536, 2, 1);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(to_hex(key->span()), "09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7");
}

TEST(VaultCryptoTest, Argon2idFailsOnParametersTheLibraryRefuses) {
  const std::vector<std::uint8_t> salt(16, 7);
  // The smallest costs Argon2 accepts, 8 KiB for one lane and one pass, must work; otherwise the
  // refusals below would prove nothing.
  auto ok = vault_kdf_argon2id("passphrase", salt, 8, 1, 1);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), kVaultKeySize);

  struct Case {
    const char* what;
    std::size_t salt_size;
    std::uint32_t m, t, p;
  };
  // Argon2 needs 8 KiB for each lane, so two lanes need 16 and the last row's 15 is just short.
  const Case cases[] = {
      {"salt under 8 bytes", 7, 8, 1, 1},
      {"no salt", 0, 8, 1, 1},
      {"no passes", 16, 8, 0, 1},
      {"no lanes", 16, 8, 1, 0},
      {"memory under 8 KiB per lane", 16, 15, 1, 2},
  };
  for (const auto& c : cases) {
    auto r = vault_kdf_argon2id("passphrase", std::span(salt).first(c.salt_size), c.m, c.t, c.p);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().code(), ErrorCode::crypto_failure) << c.what;
  }
}

TEST(VaultCryptoTest, KeyIdsAreFreshLowerCaseHex) {
  auto a = vault_new_key_id();
  auto b = vault_new_key_id();
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(*a, *b);
  ASSERT_EQ(a->size(), 32u);
  // The cast matters because std::isdigit is undefined for a negative char.
  for (char ch : *a) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'a' && ch <= 'f')) << *a;
}

}  // namespace
}  // namespace quillory
