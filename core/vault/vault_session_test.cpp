/*
 * Exercises the vault session, from the key it is given at unlock until it expires or the key is
 * forgotten. Tests of the time rules pass explicit timestamps counted from a fixed start, while
 * tests of sealing and opening need a session unlocked now, because those calls read the clock
 * themselves. Results are cross-checked by calling the cipher functions directly with the same raw
 * key, so a session that used another key or other associated data would be noticed. The last part
 * covers entries sealed under a retired key, and a forget that races with sealing threads.
 */
#include "core/vault/vault_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace quillory {

// The bytes of the key slot as they stand, whatever state it is in.
struct VaultSessionTestPeek {
  // Takes the slot's lock in shared mode and builds the vector before the lock is released, so the
  // copy is one consistent snapshot even while another thread wipes the key.
  static std::vector<std::uint8_t> slot(const VaultSession& s) {
    std::shared_lock lock(s.slot_mutex_);
    return {s.key_.data(), s.key_.data() + s.key_.size()};
  }
};

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// The odd 123 milliseconds make the equality checks fail if a session rounds its times to whole
// seconds.
const Timestamp kStart = Timestamp{} + std::chrono::days{20000} + milliseconds{123};
const std::vector<std::uint8_t> kKeyBytes(kVaultKeySize, 0x5a);

// Gives each session its own buffer, since vault_session_new takes the key by move and kKeyBytes
// must stay intact for the comparisons.
SecretBytes key_copy(const std::vector<std::uint8_t>& bytes = kKeyBytes) { return SecretBytes(std::span(bytes)); }

std::shared_ptr<VaultSession> session_at(Timestamp unlocked_at, std::uint32_t mins) {
  return vault_session_new(key_copy(), std::string(32, 'a'), unlocked_at, mins);
}

// A session that is unlocked now, for the key operations (which read the clock).
std::shared_ptr<VaultSession> live_session() { return session_at(time_now_ms(), 60); }

// The ASSERT keeps error() from being read on a success. It leaves just this helper, so the
// calling test carries on after a failure.
void expect_locked(const Status& s, const char* what) {
  ASSERT_FALSE(s.has_value()) << what;
  EXPECT_EQ(s.error().code(), ErrorCode::vault_locked) << what;
}
template <class T>
void expect_code(const Result<T>& r, ErrorCode code, const char* what) {
  ASSERT_FALSE(r.has_value()) << what;
  EXPECT_EQ(r.error().code(), code) << what;
}

TEST(VaultSessionTest, StartTakesTheKeyAndClampsMinutes) {
  struct Case {
    std::uint32_t minutes;
    int expected;
  };
  // Minutes are held to 5 through 60: 1 becomes 5, 61 becomes 60. The largest 32-bit value must
  // also give 60, which would fail if the minutes overflowed before they were clamped.
  const Case cases[] = {{0, 5},   {1, 5},     {5, 5},
                        {15, 15}, {60, 60},   {61, 60},
                        {1000, 60}, {std::numeric_limits<std::uint32_t>::max(), 60}};
  for (const auto& c : cases) {
    auto s = session_at(kStart, c.minutes);
    EXPECT_EQ(vault_session_expiry(*s), kStart + minutes{c.expected}) << c.minutes;
    EXPECT_EQ(vault_session_unlocked_at(*s), kStart);
  }

  SecretBytes key = key_copy();
  auto s = vault_session_new(std::move(key), std::nullopt, kStart, 15);
  // Reads the moved-from key on purpose: the session must have emptied the caller's buffer, not
  // copied it.
  EXPECT_TRUE(key.empty()) << "the caller keeps no copy";
  EXPECT_EQ(VaultSessionTestPeek::slot(*s), kKeyBytes);
  EXPECT_FALSE(vault_session_key_id(*s).has_value());
}

TEST(VaultSessionTest, ExtendNeverReachesPastAnHourAndMayShortenTheExpiry) {
  struct Case {
    const char* what;
    std::uint32_t start_minutes;
    milliseconds extend_after;
    std::uint32_t extend_minutes;
    milliseconds expected_from_start;
  };
  // The new expiry is the time of the call plus the clamped minutes, cut off at 60 minutes after
  // the unlock. Extending by 15 after 4 gives 19; extending by 1000 after 14 gives 14 + 60 = 74,
  // cut to 60. The old expiry plays no part, which is why 30 can shrink to 5.
  const Case cases[] = {
      {"60 extended by 60 after 30", 60, minutes{30}, 60, minutes{60}},
      {"30 shortened to 5 at once", 30, milliseconds{0}, 5, minutes{5}},
      {"5 extended by 15 after 4", 5, minutes{4}, 15, minutes{19}},
      {"15 extended by 0 clamps to 5", 15, minutes{10}, 0, minutes{15}},
      {"15 extended by 1000 after 14", 15, minutes{14}, 1000, minutes{60}},
      {"one millisecond before the expiry", 5, minutes{5} - milliseconds{1}, 60, minutes{60}},
  };
  for (const auto& c : cases) {
    auto s = session_at(kStart, c.start_minutes);
    ASSERT_TRUE(vault_session_extend(*s, c.extend_minutes, kStart + c.extend_after).has_value()) << c.what;
    EXPECT_EQ(vault_session_expiry(*s), kStart + c.expected_from_start) << c.what;
  }
}

TEST(VaultSessionTest, RunsOutExactlyAtItsExpiryAndStaysOut) {
  auto s = session_at(kStart, 15);
  const Timestamp expiry = kStart + minutes{15};

  // The expiry itself already counts as locked: one millisecond earlier is the last moment at
  // which the key may be used.
  EXPECT_TRUE(vault_require_unlocked(*s, expiry - milliseconds{1}).has_value());
  EXPECT_FALSE(vault_session_expired_at(*s, expiry - milliseconds{1}));
  expect_locked(vault_require_unlocked(*s, expiry), "at the expiry");
  EXPECT_TRUE(vault_session_expired_at(*s, expiry));
  EXPECT_FALSE(vault_is_unlocked(*s, expiry));

  // A run-out session cannot be revived, however little time has passed. The three attempts use
  // times just after, well after and exactly at the expiry, and none may move it.
  expect_locked(vault_session_extend(*s, 60, expiry + milliseconds{1}), "extend just after the expiry");
  EXPECT_EQ(vault_session_expiry(*s), expiry) << "a failed extend leaves the expiry";
  expect_locked(vault_session_extend(*s, 60, expiry + minutes{1}), "a later extend");
  expect_locked(vault_session_extend(*s, 60, expiry), "extend at the expiry");
  EXPECT_EQ(vault_session_expiry(*s), expiry);

  // Expiry is a comparison of times, so the key bytes stay in the slot until
  // vault_session_forget_key is called.
  EXPECT_EQ(VaultSessionTestPeek::slot(*s), kKeyBytes) << "running out wipes nothing";
}

TEST(VaultSessionTest, KeyOperationsOfARunOutSessionAreLocked) {
  // Unlocked 61 minutes ago for 60 minutes, so the expiry lies one minute behind the real clock.
  auto s = session_at(time_now_ms() - minutes{61}, 60);
  // Sealed directly with the right key, so the open below has a sound value and can be refused for
  // the expired session alone.
  auto sealed = vault_aead_seal(kKeyBytes, "n", "text");
  ASSERT_TRUE(sealed.has_value());
  expect_code(vault_session_seal(*s, "n", "text"), ErrorCode::vault_locked, "seal");
  expect_code(vault_session_seal_label(*s, "n", "label"), ErrorCode::vault_locked, "seal label");
  expect_code(vault_session_open(*s, VaultKeyRef{}, "n", sealed->nonce, sealed->ciphertext), ErrorCode::vault_locked,
              "open");
}

TEST(VaultSessionTest, ForgetKeyZerosTheSlotAndLocksEverything) {
  auto s = live_session();
  // Made while the key is still there, so that the later open gets a genuine value and fails
  // because of the lock, not because of bad input.
  auto sealed = vault_session_seal(*s, "note", "body");
  ASSERT_TRUE(sealed.has_value());

  vault_session_forget_key(*s);
  // The slot keeps its full length and holds zeros. The session still has nearly an hour left, so
  // the refusals below come from the missing key and not from the time.
  EXPECT_EQ(VaultSessionTestPeek::slot(*s), std::vector<std::uint8_t>(kVaultKeySize, 0));

  expect_locked(vault_require_unlocked(*s), "require");
  expect_locked(vault_session_extend(*s, 15), "extend");
  expect_code(vault_session_seal(*s, "note", "body"), ErrorCode::vault_locked, "seal");
  expect_code(vault_session_seal_label(*s, "note", "label"), ErrorCode::vault_locked, "seal label");
  expect_code(vault_session_open(*s, VaultKeyRef{}, "note", sealed->nonce, sealed->ciphertext),
              ErrorCode::vault_locked, "open");

  vault_session_forget_key(*s);  // a second lock is harmless
  expect_locked(vault_require_unlocked(*s), "require after a second forget");
}

TEST(VaultSessionTest, SealsWithTheSessionKeyAndTheLabelPrefix) {
  auto s = live_session();
  auto body = vault_session_seal(*s, "01J0NOTE", "<p>hi</p>");
  ASSERT_TRUE(body.has_value());
  // Opens the value without the session, which proves that the body is sealed under the raw key
  // with the bare note id as associated data.
  auto by_hand = vault_aead_open(kKeyBytes, "01J0NOTE", body->nonce, body->ciphertext);
  ASSERT_TRUE(by_hand.has_value());
  EXPECT_EQ(by_hand->view(), "<p>hi</p>");

  auto label = vault_session_seal_label(*s, "01J0NOTE", "Bank");
  ASSERT_TRUE(label.has_value());
  auto label_open = vault_aead_open(kKeyBytes, std::string(kVaultLabelPrefix) + "01J0NOTE", label->nonce,
                                    label->ciphertext);
  ASSERT_TRUE(label_open.has_value());
  EXPECT_EQ(label_open->view(), "Bank");
  // Same key and same note id, but without the prefix the associated data differs and the tag
  // check fails. This keeps a label from being passed off as a body.
  expect_code(vault_aead_open(kKeyBytes, "01J0NOTE", label->nonce, label->ciphertext), ErrorCode::crypto_failure,
              "a label does not open as a body");

  auto opened = vault_session_open(*s, VaultKeyRef{}, "01J0NOTE", body->nonce, body->ciphertext);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->view(), "<p>hi</p>");
  // The note id is bound into the tag, so a ciphertext moved to another note does not open there.
  expect_code(vault_session_open(*s, VaultKeyRef{}, "01J0OTHER", body->nonce, body->ciphertext),
              ErrorCode::crypto_failure, "another note's associated data");
}

class RetiredKeyTest : public ::testing::Test {
 protected:
  const std::vector<std::uint8_t> retired_ = std::vector<std::uint8_t>(kVaultKeySize, 0x17);
  const std::string retired_id_ = std::string(32, 'b');

  // Seals `key` under the current key, with the prefix and `id_in_ad` as associated data. The two
  // ids are separate parameters so that a test can make a reference whose id disagrees with the
  // one it was sealed for.
  VaultKeyRef ref_wrapping(std::span<const std::uint8_t> key, const std::string& id_in_ad,
                           const std::string& id_in_ref) {
    auto wrapped = vault_aead_seal(kKeyBytes, vault_bytes(std::string(kVaultRetiredKeyPrefix) + id_in_ad), key);
    EXPECT_TRUE(wrapped.has_value());
    return VaultKeyRef{VaultKeyRef::Kind::retired, id_in_ref, vault_join_sealed(*wrapped)};
  }
};

TEST_F(RetiredKeyTest, EntrySealedUnderARetiredKeyOpensThroughTheCurrentSession) {
  auto s = live_session();
  auto entry = vault_aead_seal(retired_, "note", "old body");
  ASSERT_TRUE(entry.has_value());

  const VaultKeyRef good = ref_wrapping(retired_, retired_id_, retired_id_);
  // 12 bytes of nonce, 32 of encrypted key and 16 of tag make 60.
  ASSERT_EQ(good.wrapped.size(), 60u);
  // Two steps lie behind this call: the session key unwraps the retired key, and the retired key
  // then opens the entry.
  auto opened = vault_session_open(*s, good, "note", entry->nonce, entry->ciphertext);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->view(), "old body");

  // A default reference means the session's own key, which did not seal this entry.
  expect_code(vault_session_open(*s, VaultKeyRef{}, "note", entry->nonce, entry->ciphertext),
              ErrorCode::crypto_failure, "not under the current key");
  expect_code(vault_session_open(*s, VaultKeyRef{VaultKeyRef::Kind::unknown, {}, {}}, "note", entry->nonce,
                                 entry->ciphertext),
              ErrorCode::crypto_failure, "unknown key");
}

TEST_F(RetiredKeyTest, DamagedRetiredKeysAreRefused) {
  auto s = live_session();
  auto entry = vault_aead_seal(retired_, "note", "old body");
  ASSERT_TRUE(entry.has_value());

  VaultKeyRef flipped = ref_wrapping(retired_, retired_id_, retired_id_);
  // Byte 20 lies past the 12-byte nonce, inside the encrypted key, so the tag no longer matches.
  flipped.wrapped[20] ^= 0x01;
  VaultKeyRef short_wrapped = ref_wrapping(retired_, retired_id_, retired_id_);
  // Eleven bytes cannot even hold the nonce, so the value is malformed and reported as corrupt.
  // Twelve bytes, as below, can be split, but leave no tag to verify and fail as a decryption.
  short_wrapped.wrapped.resize(11);
  VaultKeyRef nonce_only = ref_wrapping(retired_, retired_id_, retired_id_);
  nonce_only.wrapped.resize(12);

  struct Case {
    const char* what;
    VaultKeyRef ref;
    ErrorCode code;
  };
  // The first case is sealed for id 'c' but referenced as 'b', so its tag fails. The 31-byte key
  // is sealed correctly and unwraps, and is refused for its length.
  const Case cases[] = {
      {"wrapped under another key id", ref_wrapping(retired_, std::string(32, 'c'), retired_id_),
       ErrorCode::crypto_failure},
      {"retired key of 31 bytes", ref_wrapping(std::span(retired_).first(31), retired_id_, retired_id_),
       ErrorCode::crypto_failure},
      {"wrapped byte flipped", flipped, ErrorCode::crypto_failure},
      {"wrapped of 12 bytes", nonce_only, ErrorCode::crypto_failure},
      {"wrapped shorter than a nonce", short_wrapped, ErrorCode::vault_corrupt},
  };
  for (const auto& c : cases) {
    expect_code(vault_session_open(*s, c.ref, "note", entry->nonce, entry->ciphertext), c.code, c.what);
  }
}

TEST(VaultSessionTest, ForgetWaitsForKeyOperationsUnderWay) {
  // Many threads seal while another forgets the key: every seal either
  // completes with a well-formed value or is refused as locked, never torn.
  auto s = live_session();
  std::atomic<bool> stop = false;
  std::atomic<int> bad = 0;
  std::vector<std::thread> sealers;
  for (int t = 0; t < 4; ++t) {
    // The threads hold references to the locals of this test, so they must be joined before it
    // returns.
    sealers.emplace_back([&] {
      while (!stop) {
        auto r = vault_session_seal(*s, "note", "body");
        if (r) {
          // Opens with the original key: a seal made from a partly wiped key would not open here
          // and is counted as bad.
          auto back = vault_aead_open(kKeyBytes, "note", r->nonce, r->ciphertext);
          if (!back || back->view() != "body") ++bad;
        } else if (r.error().code() != ErrorCode::vault_locked) {
          ++bad;
        }
      }
    });
  }
  // Gives the sealers time to run with the key in place; the shorter sleep after the forget lets
  // them meet the locked state too.
  std::this_thread::sleep_for(milliseconds{20});
  vault_session_forget_key(*s);
  std::this_thread::sleep_for(milliseconds{5});
  stop = true;
  for (auto& t : sealers) t.join();
  EXPECT_EQ(bad, 0);
  expect_code(vault_session_seal(*s, "note", "body"), ErrorCode::vault_locked, "after the forget");
}

}  // namespace
}  // namespace quillory
