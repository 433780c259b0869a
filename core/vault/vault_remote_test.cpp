// The drive's Vault key record against a real store: storing, comparing,
// tidying, keeping this PC's own key, and both adoptions.
#include <gtest/gtest.h>

#include "core/vault/vault_adopt.h"
#include "core/vault/vault_cheap_header_testing.h"
#include "core/vault/vault_open.h"
#include "core/vault/vault_remote.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

using vault_test::kPassphrase;
using vault_test::VaultTest;

constexpr const char* kDrivePassphrase = "the drive's passphrase";

// The records made here play the part of another PC's key. The members remember what the adoption
// tests need later, and they describe only the record made last.
class VaultRemoteTest : public VaultTest {
 protected:
  // A record as another PC publishes it, with one retired key of its own
  // (which opens) and one wrapped under a foreign key (which does not).
  VaultKeyRecord drive_record(std::uint64_t generation = 3) {
    // Each call draws a new master key and replaces drive_master_ and drive_retired_id_, so a test
    // that makes several records can use the members for the final one only.
    drive_master_ = SecretBytes(kVaultKeySize);
    EXPECT_TRUE(vault_random_bytes(drive_master_.span()));
    VaultKeyRecord r = vault_cheap_key_record(kDrivePassphrase, drive_master_, generation);
    SecretBytes retired(kVaultKeySize), foreign(kVaultKeySize);
    EXPECT_TRUE(vault_random_bytes(retired.span()));
    EXPECT_TRUE(vault_random_bytes(foreign.span()));
    drive_retired_id_ = *vault_new_key_id();
    r.retired.push_back({drive_retired_id_, *vault_retired_key_wrap(drive_master_.span(), drive_retired_id_, retired.span())});
    // The record's own current key id also appears among the retired ones. Adoption must not store
    // it as retired, which the count of one vault_keys row checks.
    r.retired.push_back({r.key_id, *vault_retired_key_wrap(drive_master_.span(), r.key_id, retired.span())});
    const std::string stray = *vault_new_key_id();
    // This entry is wrapped under a key unrelated to the drive's master key, so adoption cannot
    // open it and has to leave it out.
    r.retired.push_back({stray, *vault_retired_key_wrap(foreign.span(), stray, retired.span())});
    return r;
  }

  // The device argument decides the own flag: "OTHER" makes it another PC's record, the store's
  // device id makes it this PC's.
  Result<bool> put(std::string_view provider, const std::string& device, const VaultKeyRecord& r) {
    return vault_remote_store(store(), provider, std::pair{device, r});
  }

  SecretBytes drive_master_;
  std::string drive_retired_id_;
};

TEST_F(VaultRemoteTest, StoreCompareAndTidy) {
  const VaultKeyRecord rec = drive_record();
  EXPECT_TRUE(*put("drive", "OTHER", rec));
  // The row is written a second time, but the answer is equal before and after, so the call
  // reports no change.
  EXPECT_FALSE(*put("drive", "OTHER", rec));  // the same answer twice
  auto waiting = vault_drive_key(store());
  ASSERT_TRUE(waiting && *waiting);
  // The fields are key id, has_vault, own and asks: this PC has a Vault, the record is not its
  // own, and no choice has been made yet.
  EXPECT_EQ(**waiting, (DriveVaultKey{rec.key_id, true, false, true}));

  // Another drive's weaker record leaves the row alone; a stronger one wins.
  VaultKeyRecord weaker = drive_record(1);
  // Generation 1 from "onedrive" does not precede the stored 3 from "drive", so the row and the
  // answer stay as they were.
  EXPECT_FALSE(*put("onedrive", "OTHER", weaker));
  EXPECT_EQ(text("SELECT key_id FROM vault_remote"), rec.key_id);
  VaultKeyRecord stronger = drive_record(9);
  // Generation 9 precedes 3, so the row changes hands and from here on belongs to "onedrive".
  EXPECT_TRUE(*put("onedrive", "OTHER", stronger));
  EXPECT_EQ(text("SELECT drive FROM vault_remote"), "onedrive");

  // This PC's own key clears the row of that drive only.
  VaultKeyRecord own = rec;
  // key_id_ is this PC's current key. A record with a known key takes the clearing path, whatever
  // its generation.
  own.key_id = key_id_;
  // The stored row belongs to "onedrive", so clearing for "drive" deletes nothing and the answer
  // does not move.
  EXPECT_FALSE(*put("drive", "OTHER", own));
  EXPECT_EQ(count("SELECT count(*) FROM vault_remote"), 1);
  EXPECT_TRUE(*put("onedrive", "OTHER", own));
  EXPECT_EQ(count("SELECT count(*) FROM vault_remote"), 0);

  ASSERT_TRUE(put("onedrive", "OTHER", stronger));
  // Only "drive" is still in use, so the row from "onedrive" is dropped and the waiting key goes
  // with it.
  const std::vector<std::string> google{"drive"};
  EXPECT_TRUE(*vault_remote_tidy(store(), google));
  EXPECT_EQ(count("SELECT count(*) FROM vault_remote"), 0);
}

TEST_F(VaultRemoteTest, KeepOwnKey) {
  const VaultKeyRecord rec = drive_record();
  // Nothing is stored yet, so no key waits and there is nothing to keep this PC's key over.
  EXPECT_EQ(vault_keys_kept_update(store(), rec.key_id).error().code(), ErrorCode::not_found);
  // The record must carry this PC's device id, because the choice is accepted only when own is
  // true.
  ASSERT_TRUE(put("drive", store().device_id(), rec));
  ASSERT_TRUE(vault_keys_kept_update(store(), rec.key_id));
  // Keeping the same key again succeeds, and the stored list must still hold the id once.
  ASSERT_TRUE(vault_keys_kept_update(store(), rec.key_id));
  EXPECT_EQ(text("SELECT json FROM settings WHERE key = 'vaultKeysKept'"), "[\"" + rec.key_id + "\"]");
  // The key is still reported after the choice; only asks has turned false.
  EXPECT_EQ(**vault_drive_key(store()), (DriveVaultKey{rec.key_id, true, true, false}));
}

TEST_F(VaultRemoteTest, AdoptOnAPcWithoutAVault) {
  // Without a header row this PC has no Vault, so adoption needs no old passphrase and the calls
  // below pass none.
  exec("DELETE FROM vault_header");
  const VaultKeyRecord rec = drive_record();
  ASSERT_TRUE(put("drive", "OTHER", rec));
  EXPECT_EQ(vault_adopt_key(store(), "wrong passphrase", std::nullopt, rec.key_id, 15).error().code(),
            ErrorCode::wrong_passphrase);
  // The passphrase is right here, but the id is not that of the stored record, so the adoption is
  // refused.
  EXPECT_EQ(vault_adopt_key(store(), kDrivePassphrase, std::nullopt, "another", 15).error().code(),
            ErrorCode::not_found);
  // This works after two refusals, which shows that they left the stored record in place.
  auto r = vault_adopt_key(store(), kDrivePassphrase, std::nullopt, rec.key_id, 15);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(count("SELECT generation FROM vault_header"), 3);
  EXPECT_EQ(text("SELECT key_id FROM vault_header"), rec.key_id);
  // Of the three retired entries in the record only the one that opens and is not the current key
  // remains.
  EXPECT_EQ(count("SELECT count(*) FROM vault_keys"), 1);
  EXPECT_EQ(text("SELECT key_id FROM vault_keys"), drive_retired_id_);
  EXPECT_EQ(count("SELECT count(*) FROM vault_remote"), 0);
  EXPECT_EQ(blob("SELECT kcv FROM vault_header"), rec.kcv);
}

TEST_F(VaultRemoteTest, AdoptOverThisPcsVault) {
  // The note is sealed under this PC's own key before the adoption and must stay readable after
  // it.
  const Note local = seal("<p>local secret</p>");
  const VaultKeyRecord rec = drive_record();
  ASSERT_TRUE(put("drive", "OTHER", rec));
  const auto entries_before = count("SELECT count(*) FROM vault_entries");

  // A PC with its own Vault must also give that Vault's passphrase. Without it the call stops and
  // the header keeps the old key.
  auto needs_old = vault_adopt_key(store(), kDrivePassphrase, std::nullopt, rec.key_id, 15);
  ASSERT_FALSE(needs_old);
  EXPECT_EQ(needs_old.error().code(), ErrorCode::old_passphrase_needed);
  EXPECT_EQ(text("SELECT key_id FROM vault_header"), key_id_);

  // A damaged retired list is refused: adopting without it would strand notes.
  exec("UPDATE vault_remote SET retired = '{'");
  EXPECT_EQ(vault_adopt_key(store(), kDrivePassphrase, kPassphrase, rec.key_id, 15).error().code(),
            ErrorCode::vault_corrupt);
  EXPECT_EQ(text("SELECT key_id FROM vault_header"), key_id_);
  // Putting the well-formed list back lets the same call succeed, so the refusal came from the
  // list alone.
  exec("UPDATE vault_remote SET retired = ?1", {vault_retired_list_json(rec.retired)});

  auto r = vault_adopt_key(store(), kDrivePassphrase, kPassphrase, rec.key_id, 15);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(text("SELECT key_id FROM vault_header"), rec.key_id);
  // The key that was current here joins the retired ones, next to the retired key that came with
  // the record.
  EXPECT_EQ(count("SELECT count(*) FROM vault_keys WHERE key_id IN (?1, ?2)", {key_id_, drive_retired_id_}), 2);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries"), entries_before);
  // The session returned by the adoption is used, not the fixture's older one, whose key is no
  // longer current. The note opens through the key that has just been retired.
  auto text_back = vault_reveal_text(store(), *r->session, local.id);
  ASSERT_TRUE(text_back) << text_back.error().display();
  EXPECT_EQ(*text_back, "local secret");
  // The adoption used up the stored record, so repeating it finds no waiting key.
  EXPECT_EQ(vault_adopt_key(store(), kDrivePassphrase, kPassphrase, rec.key_id, 15).error().code(),
            ErrorCode::not_found);
}

}  // namespace
}  // namespace quillory
