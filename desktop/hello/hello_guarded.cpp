/*
 * Runs two vault key changes so that no other Hello operation overlaps them. Both take the Hello
 * lock first and give up at once if it is busy, do the change in one app_write, wipe the
 * passphrases, and then clear stale credentials. They part at the end: a passphrase change locks
 * the vault, while an adoption tries to install the new session.
 */
#include "desktop/hello/hello_guarded.h"

#include "core/settings/vault_settings.h"
#include "core/vault/vault_adopt.h"
#include "core/vault/vault_hello.h"
#include "core/vault/vault_rotation.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/hello/hello_lock.h"
#include "desktop/hello/hello_unlock.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kTidyUp =
    "Your change is saved. Quillory could not tidy up after it and will finish that the next time the Vault locks.";

}  // namespace

Answer<void> hello_guarded_passphrase_change(AppState& app, const HelloBackend& backend, SecretText old_passphrase,
                                             SecretText new_passphrase) {
  auto hold = HelloLockHold::try_take();
  if (!hold) return std::unexpected(hello_busy_error());
  auto changed = app_write(app, {Area::vault}, [&](const Store& s) {
    return vault_change_passphrase_rotate(s, old_passphrase.view(), new_passphrase.view());
  });
  // The write borrows views of both texts, so they are wiped only after it returns, whether it
  // succeeded or not.
  old_passphrase.wipe();
  new_passphrase.wipe();
  // With scrub_failed the new passphrase is already in force, so the vault must lock here as well,
  // though the caller still gets the error.
  if (changed || changed.error().code == "scrub_failed") {
    vault_lock(app, LockReason::manual);
    hello_forget_stale(app, backend);
  }
  return changed;
}

Answer<VaultAdoptResult> hello_guarded_adopt(AppState& app, const HelloBackend& backend, SecretText passphrase,
                                             std::optional<SecretText> old_passphrase, const std::string& key_id) {
  auto hold = HelloLockHold::try_take();
  if (!hold) return std::unexpected(hello_busy_error());
  // Taken before the adoption, so that a lock arriving while the key is being derived shows up as
  // a changed count when the session is installed.
  const std::uint64_t generation = vault_lock_count(app);
  // Read before the adoption, which retires the record; afterwards there would be nothing left to
  // report in hello_off.
  QUILLORY_TRY_ASSIGN(auto hello_on, app_read(app, [](const Store& s) { return hello_record_exists(s); }));
  QUILLORY_TRY_ASSIGN(auto settings, app_read(app, [](const Store& s) { return vault_settings_get(s); }));
  auto adopted = app_write(app, {Area::vault, Area::notes}, [&](const Store& s) {
    std::optional<std::string_view> old;
    if (old_passphrase) old = old_passphrase->view();
    return vault_adopt_key(s, passphrase.view(), old, key_id, settings.unlock_minutes);
  });
  passphrase.wipe();
  if (old_passphrase) old_passphrase->wipe();
  if (!adopted) return std::unexpected(adopted.error());

  VaultAdoptResult result;
  result.hello_off = hello_on;
  if (adopted->scrub_failed) result.tidy_up = std::string(kTidyUp);
  // If the session is not installed, expires_at stays unset and the adoption still counts as a
  // success.
  auto installed = emit_vault_unlocked(app, adopted->session, settings.unlock_minutes, generation);
  // The label reconciliation inside the adoption is covered by its own
  // vault and notes announcement.
  if (installed) result.expires_at = vault_session_expiry(**installed);
  hello_forget_stale(app, backend);
  return result;
}

}  // namespace quillory::desktop
