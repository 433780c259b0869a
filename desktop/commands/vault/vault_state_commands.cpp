// The Vault's state, passphrase and drive-key commands: vault_status,
// vault_create, vault_unlock, vault_settings, set_vault_settings,
// vault_change_passphrase, vault_drive_key, vault_adopt, vault_keep_own_key.
#include "core/settings/vault_settings.h"
#include "core/vault/vault_remote.h"
#include "core/vault/vault_setup.h"
#include "core/vault/vault_unlock.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/vault/vault_commands.h"
#include "desktop/hello/hello_guarded.h"
#include "desktop/hello/hello_host.h"
#include "desktop/payloads/answers/vault_answers.h"
#include "desktop/payloads/args/vault_args.h"

namespace quillory::desktop {

namespace {

// Deletes only; no window, and without a host every removal fails quietly.
HelloBackend windowless_backend(const CommandContext& ctx) {
  // A missing host gives an empty HelloNativeCall, so callers need no check of their own.
  auto host = ctx.hello_host();
  return HelloBackend(host ? host->native : HelloNativeCall{}, nullptr);
}

// Takes the expiry from the session itself, not from the minutes asked for, so the page shows the
// time that really counts.
VaultStatus unlocked_until(const VaultSession& session) { return VaultUnlocked{vault_session_expiry(session)}; }

}  // namespace

asio::awaitable<platform::Answer> cmd_vault_status(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [](AppState& app) { return state_vault_status(app); });
}

// Ends in one of three ways: the creation fails and its error is answered; the Vault is made and
// opened; or the Vault is made but a lock came meanwhile, and the page gets vault_locked although
// the Vault now exists.
asio::awaitable<platform::Answer> cmd_vault_create(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(passphrase, read_secret_arg("vault_create", "passphrase", call.payload));
  QUILLORY_ARG(minutes, read_arg<std::uint32_t>("vault_create", "minutes", call.payload));
  QUILLORY_RUN(ctx, [passphrase = std::move(*passphrase), minutes = *minutes](AppState& app) mutable
                    -> Answer<VaultStatus> {
    // Read before the slow key derivation. If it reads 4 and a lock during the derivation makes it
    // 5, emit_vault_unlocked sees the difference and refuses the session, so a lock is not undone
    // by work begun before it.
    const std::uint64_t generation = vault_lock_count(app);
    // The session is installed under the store's read side; the Vault exists
    // (and is announced) even when a lock refused the install.
    QUILLORY_TRY_ASSIGN(
        auto made, app_write(app, {Area::vault}, [&](const Store& s) -> Result<std::optional<VaultStatus>> {
          auto session = core_vault_create(s, passphrase.view(), minutes);
          // Comes before the error check, so a failed creation wipes the passphrase as well.
          passphrase.wipe();
          if (!session) return std::unexpected(std::move(session.error()));
          auto installed = emit_vault_unlocked(app, *session, minutes, generation);
          // An empty optional and not an error, because an error would make app_write treat the
          // creation as failed. It becomes vault_locked only after the write has ended.
          if (!installed) return std::optional<VaultStatus>{};
          // The first star opens the result, the second the session pointer in it.
          return std::optional<VaultStatus>(unlocked_until(**installed));
        }));
    if (!made) return std::unexpected(command_error_from_core(CoreError(ErrorCode::vault_locked)));
    return *made;
  });
}

// Derives the key under a read, as unlocking changes nothing in the store, then installs the
// session and only after that tells the page the labels and starts the reseal.
asio::awaitable<platform::Answer> cmd_vault_unlock(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(passphrase, read_secret_arg("vault_unlock", "passphrase", call.payload));
  QUILLORY_ARG(minutes, read_arg<std::uint32_t>("vault_unlock", "minutes", call.payload));
  QUILLORY_RUN(ctx, [passphrase = std::move(*passphrase), minutes = *minutes, app_ptr = ctx.app()](AppState& app) mutable
                    -> Answer<VaultStatus> {
    // Must stay ahead of the unlock, for the same reason as in cmd_vault_create.
    const std::uint64_t generation = vault_lock_count(app);
    auto unlocked = app_read(app, [&](const Store& s) { return vault_unlock_with_passphrase(s, passphrase.view(), minutes); });
    passphrase.wipe();
    if (!unlocked) return std::unexpected(unlocked.error());
    // A refused install returns here, so no label is announced and no reseal starts for a Vault
    // that was locked meanwhile.
    QUILLORY_TRY_ASSIGN(auto installed, emit_vault_unlocked(app, unlocked->session, minutes, generation));
    vault_announce_labels(app, unlocked->labels);
    // Gets the pointer and not the reference, since the spawned work can outlast this command.
    vault_spawn_reseal(app_ptr);
    return unlocked_until(*installed);
  });
}

asio::awaitable<platform::Answer> cmd_vault_settings(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [](AppState& app) { return app_read(app, [](const Store& s) { return vault_settings_get(s); }); });
}

// Like cmd_vault_settings, it goes through the store without a session, so the settings can be
// read and changed while the Vault is locked.
asio::awaitable<platform::Answer> cmd_set_vault_settings(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(patch, ipc_arg_vault_settings_patch("set_vault_settings", call.payload));
  QUILLORY_RUN(ctx, [patch = *patch](AppState& app) {
    return app_write(app, {Area::vault}, [&](const Store& s) { return vault_settings_update(s, patch); });
  });
}

// Both passphrases are moved on into the guarded change, so this lambda keeps no readable copy and
// has no wipe of its own. That move is why it is mutable.
asio::awaitable<platform::Answer> cmd_vault_change_passphrase(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(old_pass, read_secret_arg("vault_change_passphrase", "oldPassphrase", call.payload));
  QUILLORY_ARG(new_pass, read_secret_arg("vault_change_passphrase", "newPassphrase", call.payload));
  QUILLORY_RUN(ctx, [old_pass = std::move(*old_pass), new_pass = std::move(*new_pass),
                     backend = windowless_backend(ctx)](AppState& app) mutable {
    return hello_guarded_passphrase_change(app, backend, std::move(old_pass), std::move(new_pass));
  });
}

asio::awaitable<platform::Answer> cmd_vault_drive_key(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [](AppState& app) -> Answer<std::optional<VaultKeyInfo>> {
    QUILLORY_TRY_ASSIGN(auto waiting, app_read(app, [](const Store& s) { return vault_drive_key(s); }));
    // No key waiting is a normal answer, an empty optional, and not an error.
    if (!waiting) return std::optional<VaultKeyInfo>{};
    const auto& k = *waiting;
    // The braces fill VaultKeyInfo by position, so this order must follow the order of its fields.
    return std::optional<VaultKeyInfo>(VaultKeyInfo{k.key_id, k.has_vault, k.own, k.asks});
  });
}

// The old passphrase is optional, so the page can leave it out. The key id names the key the page
// means to adopt, and it goes to the guarded adoption with the passphrases.
asio::awaitable<platform::Answer> cmd_vault_adopt(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(passphrase, read_secret_arg("vault_adopt", "passphrase", call.payload));
  QUILLORY_ARG(old_pass, read_optional_secret_arg("vault_adopt", "oldPassphrase", call.payload));
  QUILLORY_ARG(key_id, read_arg<std::string>("vault_adopt", "keyId", call.payload));
  QUILLORY_RUN(ctx, [passphrase = std::move(*passphrase), old_pass = std::move(*old_pass),
                     key_id = std::move(*key_id), backend = windowless_backend(ctx),
                     app_ptr = ctx.app()](AppState& app) mutable {
    auto adopted = hello_guarded_adopt(app, backend, std::move(passphrase), std::move(old_pass), key_id);
    // Notes are resealed only after an adoption that worked; the result is answered either way.
    if (adopted) vault_spawn_reseal(app_ptr);
    return adopted;
  });
}

// Records the choice for this key id in the store. It asks for neither a passphrase nor a session,
// so it can be made while the Vault is locked.
asio::awaitable<platform::Answer> cmd_vault_keep_own_key(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(key_id, read_arg<std::string>("vault_keep_own_key", "keyId", call.payload));
  QUILLORY_RUN(ctx, [key_id = std::move(*key_id)](AppState& app) {
    return app_write(app, {Area::vault}, [&](const Store& s) { return vault_keys_kept_update(s, key_id); });
  });
}

}  // namespace quillory::desktop
