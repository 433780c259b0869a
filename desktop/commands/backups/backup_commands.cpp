// The Backups section's commands.
#include "desktop/commands/backups/backup_commands.h"

#include "desktop/commands/backups/backup_accessors.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/hotkeys/hotkey_state.h"
#include "desktop/hotkeys/hotkeys.h"
#include "desktop/payloads/args/backup_args.h"
#include "desktop/pop/pop_window.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_backup_settings(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) { return state_backup_settings(app); });
}

asio::awaitable<platform::Answer> cmd_set_backup_settings(CommandContext& ctx, Call& call) {
  // A payload that cannot be read answers the call here, so the body below never starts with
  // half-read settings.
  QUILLORY_ARG(settings, ipc_arg_backup_settings("set_backup_settings", call.payload));
  QUILLORY_RUN(ctx, [settings = std::move(*settings)](AppState& app) { return state_backup_settings_save(app, settings); });
}

asio::awaitable<platform::Answer> cmd_backup_pick_mirror_folder(CommandContext& ctx, Call& call) {
  platform::DialogRequest request{call.window, "Choose a mirror folder", {}, {}};
  // The dialogs and the finished request move into the body, which then needs neither ctx nor call
  // while the user takes their time over the dialog.
  QUILLORY_RUN(ctx, [dialogs = ctx.dialogs(), request = std::move(request)](
                        AppState& app) -> Answer<std::optional<BackupSettings>> {
    if (!dialogs) return std::unexpected(command_error_new("mirror_folder", "Quillory could not show the folder dialog."));
    // A cancelled dialog gives no folder, which passes through as an empty optional: the page gets
    // null and nothing is stored.
    return state_backup_choose_mirror_folder(app, dialogs->pick_folder(request));
  });
}

asio::awaitable<platform::Answer> cmd_backup_clear_mirror_folder(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) { return state_backup_clear_mirror_folder(app); });
}

asio::awaitable<platform::Answer> cmd_snapshot_now(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) { return state_snapshot_now(app); });
}

asio::awaitable<platform::Answer> cmd_list_snapshots(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) { return state_list_snapshots(app); });
}

asio::awaitable<platform::Answer> cmd_apply_retention(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) { return state_apply_retention(app); });
}

asio::awaitable<platform::Answer> cmd_restore_snapshot(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("restore_snapshot", "id", call.payload));
  // Only a reference here, but the capture by value below copies the object it names, so the body
  // holds a handle of its own.
  const auto& handle = ctx.handle();
  QUILLORY_RUN(ctx, [handle, hotkeys = handle->state<HotkeyState>(), id = std::move(*id)](
                        AppState& app) -> Answer<RestoreResult> {
    // Asked before the restore, because a missing hotkey state found afterwards would report an
    // error for a store that had already been replaced.
    if (!hotkeys) return std::unexpected(internal_error());
    // The result is kept, not returned at once: after a failure too the slot may hold a newly
    // opened store or a failure, and the two steps below have to follow it.
    auto restored = state_restore_snapshot(app, id);
    // The restored store's own shortcuts and Pop setting apply from now on.
    hotkeys_refresh(*hotkeys, app);
    pop_apply_keep_warm(*handle);
    return restored;
  });
}

asio::awaitable<platform::Answer> cmd_delete_snapshot(CommandContext& ctx, Call& call) {
  // The id is only read as text here; whether such a snapshot exists is for the store to say, as
  // not_found.
  QUILLORY_ARG(id, read_arg<std::string>("delete_snapshot", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) { return state_delete_snapshot(app, id); });
}

}  // namespace quillory::desktop
