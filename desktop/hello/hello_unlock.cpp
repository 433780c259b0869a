/*
 * Opens the vault with a key that a system credential signs from a stored challenge, and sets up
 * and removes the record and credential behind it. Enabling signs a fresh challenge and stores the
 * record with that key; unlocking signs the record's own challenge again and hands the result to
 * the vault. Enabling, disabling and unlocking share one try-only lock, so a second operation
 * fails as busy instead of waiting. A replaced credential that cannot be removed goes on a stale
 * list, which enabling and the launch clean-up work through.
 */
#include "desktop/hello/hello_unlock.h"

#include "core/settings/vault_settings.h"
#include "core/store/store.h"
#include "core/vault/vault_hello.h"
#include "core/vault/vault_unlock.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/hello/hello_lock.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kPreviousStayed =
    "System sign-in unlock is on, but your system keyring could not remove the previous secret. Older backups may "
    "still use it.";
constexpr std::string_view kDamagedRecord =
    "System sign-in unlock is off, but this PC's sign-in record was damaged, so your system keyring may still hold "
    "its secret. Older backups taken while system sign-in was on could still be opened with it.";

Answer<std::uint32_t> stored_unlock_minutes(AppState& app) {
  QUILLORY_TRY_ASSIGN(auto settings, app_read(app, [](const Store& s) { return vault_settings_get(s); }));
  return settings.unlock_minutes;
}

// A previous credential that could not be removed joins the stale list, so a
// later clean-up tries it again.
void list_as_stale(AppState& app, const std::string& name) {
  auto listed = app_read(app, [&](const Store& s) {
    return store_write(s, [&](Connection& conn) -> Status {
      QUILLORY_TRY_ASSIGN(auto stale, hello_stale_list_load(conn));
      // Erasing before appending keeps one entry per name: listing "a" on [a, b] gives [b, a].
      std::erase(stale, name);
      stale.push_back(name);
      return hello_stale_list_put(conn, stale);
    });
  });
  // The no_store code is passed over in silence and other failures are only logged, because the
  // caller's enable has already succeeded.
  if (!listed && listed.error().code != "no_store") {
    log_warn(kLogHello, "the previous sign-in secret was not listed for deletion: " +
                            command_error_log_text(listed.error()));
  }
}

}  // namespace

Answer<const void*> hello_parent_window(const HelloHost* host, std::string_view label) {
  if (host == nullptr || !host->window || label != "main") return std::unexpected(hello_window_error());
  std::optional<HelloWindow> window;
  try {
    window = host->window(label);
  } catch (...) {
    // An exception becomes an empty optional, so a throwing host gets the same answer as a hidden
    // window.
    window.reset();
  }
  if (!window || !window->visible) return std::unexpected(hello_window_error());
  if (window->handle == nullptr) return std::unexpected(internal_error());
  return window->handle;
}

Answer<HelloStatus> hello_status(AppState& app, const HelloBackend& backend) {
  QUILLORY_TRY_ASSIGN(auto enabled, app_read(app, [](const Store& s) { return hello_record_exists(s); }));
  return HelloStatus{backend.available(), enabled};
}

Answer<std::optional<std::string>> hello_turn_on(AppState& app, const HelloBackend& backend, SecretText passphrase) {
  auto hold = HelloLockHold::try_take();
  if (!hold) return std::unexpected(hello_busy_error());
  // Taken before the passphrase check and the prompt, so that emit_vault_unlocked can notice a
  // lock that came while they ran.
  const std::uint64_t generation = vault_lock_count(app);
  QUILLORY_TRY_ASSIGN(auto minutes, stored_unlock_minutes(app));
  auto unlocked = app_read(app, [&](const Store& s) {
    return vault_unlock_with_passphrase(s, passphrase.view(), minutes);
  });
  // Wiped before the result is looked at, so the error path leaves no passphrase in this buffer
  // either.
  passphrase.wipe();
  if (!unlocked) return std::unexpected(unlocked.error());
  std::shared_ptr<VaultSession> session = unlocked->session;
  // Read before the new record is stored, since that replaces the name needed at the end to remove
  // the old credential. If the read fails, no new credential exists yet.
  auto previous = app_read(app, [](const Store& s) { return hello_credential_name_shim(s); });
  if (!previous) {
    // The session is open but not yet installed, so an early return has to drop its key itself.
    vault_session_forget_key(*session);
    return std::unexpected(previous.error());
  }

  const auto challenge = hello_new_challenge();
  // The name comes from the challenge just made, so undoing a failed attempt by this name leaves
  // the previous credential alone.
  const std::string name = hello_credential_name_for(challenge);
  auto key = backend.sign(name, challenge, true);
  if (!key) {
    vault_session_forget_key(*session);
    (void)backend.remove(name);
    return std::unexpected(key.error());
  }
  auto installed = emit_vault_unlocked(app, session, minutes, generation);
  if (!installed) {
    (void)backend.remove(name);
    return std::unexpected(installed.error());
  }
  vault_announce_labels(app, unlocked->labels);
  // The session is already installed here. If the write fails, the vault stays open from the
  // passphrase and only the new credential is taken back.
  auto stored = app_write(app, {Area::vault}, [&](const Store& s) {
    return hello_record_enable_shim(s, **installed, name, key->span(), challenge);
  });
  key->clear();
  if (!stored) {
    (void)backend.remove(name);
    return std::unexpected(stored.error());
  }

  // Old credentials are removed only after the new record is stored. Removing them earlier would,
  // on a failed write, leave the old record pointing at a deleted credential.
  hello_forget_stale(app, backend);
  if (*previous) {
    if (!backend.remove(**previous)) {
      list_as_stale(app, **previous);
      return std::optional<std::string>(std::string(kPreviousStayed));
    }
  }
  return std::optional<std::string>{};
}

Answer<std::optional<std::string>> hello_turn_off(AppState& app, const HelloBackend& backend) {
  auto hold = HelloLockHold::try_take();
  if (!hold) return std::unexpected(hello_busy_error());
  QUILLORY_TRY_ASSIGN(auto exists, app_read(app, [](const Store& s) { return hello_record_exists(s); }));
  if (!exists) return std::optional<std::string>{};
  QUILLORY_TRY_ASSIGN(auto name, app_read(app, [](const Store& s) { return hello_credential_name_shim(s); }));
  // The record exists but yields no name, so the backend cannot be asked to remove anything. The
  // record is still deleted, and the notice says what may remain.
  if (!name) {
    QUILLORY_TRY(app_write(app, {Area::vault}, [](const Store& s) { return hello_record_delete(s, ""); }));
    return std::optional<std::string>(std::string(kDamagedRecord));
  }
  // Credential first, record second: after a failed removal the record still holds the name, so
  // the user can try again.
  if (!backend.remove(*name)) {
    return std::unexpected(command_error_new(
        "hello_delete_failed",
        "Your system keyring did not remove the sign-in secret. System sign-in unlock is still configured; try "
        "turning it off again."));
  }
  QUILLORY_TRY(app_write(app, {Area::vault}, [&](const Store& s) { return hello_record_delete(s, *name); }));
  return std::optional<std::string>{};
}

Answer<Timestamp> hello_open_vault(AppState& app, const HelloBackend& backend, std::uint32_t minutes) {
  auto hold = HelloLockHold::try_take();
  if (!hold) return std::unexpected(hello_busy_error());
  const std::uint64_t generation = vault_lock_count(app);
  auto record = app_read(app, [](const Store& s) { return hello_record_read_shim(s); });
  // A corrupt record, a missing one and a vault_corrupt from the unlock below share one answer,
  // hello_changed. Other errors pass through as they are.
  if (!record) {
    if (record.error().code == "vault_corrupt") return std::unexpected(hello_changed_error());
    return std::unexpected(record.error());
  }
  if (!*record) return std::unexpected(hello_changed_error());
  // Uses the record's own credential and challenge, because the key has to match the one
  // hello_turn_on stored the record with.
  QUILLORY_TRY_ASSIGN(auto key, backend.sign((*record)->credential, (*record)->challenge, false));
  auto unlocked = app_read(app, [&](const Store& s) {
    return vault_unlock_with_hello(s, **record, key.span(), minutes);
  });
  // Cleared before the result is tested, so success and failure both go on without the key.
  key.clear();
  if (!unlocked) {
    if (unlocked.error().code == "vault_corrupt") return std::unexpected(hello_changed_error());
    return std::unexpected(unlocked.error());
  }
  QUILLORY_TRY_ASSIGN(auto installed, emit_vault_unlocked(app, unlocked->session, minutes, generation));
  vault_announce_labels(app, unlocked->labels);
  return vault_session_expiry(*installed);
}

void hello_forget_stale(AppState& app, const HelloBackend& backend) {
  auto names = app_read(app, [](const Store& s) { return hello_stale_list_read(s); });
  if (!names) {
    if (names.error().code != "no_store") {
      log_warn(kLogHello, "the sign-in secrets to delete did not read: " + command_error_log_text(names.error()));
    }
    return;
  }
  std::vector<std::string> removed;
  for (const auto& name : *names) {
    // A name whose removal fails is left out here and so stays listed for the next run: if the
    // second of three fails, only the first and third are forgotten.
    if (backend.remove(name)) removed.push_back(name);
  }
  if (removed.empty()) return;
  auto forgotten = app_read(app, [&](const Store& s) { return hello_stale_list_write(s, removed); });
  if (!forgotten) {
    log_warn(kLogHello, "the deleted sign-in secrets were not forgotten: " + command_error_log_text(forgotten.error()));
  }
}

void hello_launch_clean_up(AppState& app, const HelloBackend& backend) {
  auto hold = HelloLockHold::try_take();
  if (!hold) return;
  hello_forget_stale(app, backend);
}

}  // namespace quillory::desktop
