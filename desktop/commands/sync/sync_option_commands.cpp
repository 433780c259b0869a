// sync_options, sync_set_attachments, sync_set_vault and sync_add.
#include <string>

#include "core/settings/settings_reads.h"
#include "core/store/stacks/stack_drive.h"
#include "core/sync/sync_attachments_setting.h"
#include "core/sync/sync_vault_setting.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/sync/sync_commands.h"
#include "desktop/payloads/answers/sync_answers.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

namespace {

// Both options under one hold of the store: sealed notes first, then pictures.
Answer<SyncOptions> state_sync_options(AppState& app) {
  return app_read(app, [](const Store& s) -> Result<SyncOptions> {
    SyncOptions out;
    QUILLORY_TRY_ASSIGN(out.vault, store_read_sync_vault_setting(s));
    QUILLORY_TRY_ASSIGN(out.attachments, store_read_sync_attachments_setting(s));
    return out;
  });
}

}  // namespace

asio::awaitable<platform::Answer> cmd_sync_options(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [](AppState& app) { return state_sync_options(app); });
}

asio::awaitable<platform::Answer> cmd_sync_set_attachments(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(on, read_arg<bool>("sync_set_attachments", "on", call.payload));
  QUILLORY_RUN(ctx, [on = *on](AppState& app) -> Answer<SyncOptions> {
    auto set = app_write(app, {Area::sync}, [&](const Store& s) { return sync_set_attachments_setting(s, on); });
    if (!set) return std::unexpected(set.error());
    // Sync alone never wakes the worker; pictures to send or fetch do.
    app.sync_wake();
    return state_sync_options(app);
  });
}

asio::awaitable<platform::Answer> cmd_sync_set_vault(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(on, read_arg<bool>("sync_set_vault", "on", call.payload));
  QUILLORY_RUN(ctx, [on = *on](AppState& app) -> Answer<SyncOptions> {
    auto set = app_write(app, {Area::notes, Area::sync}, [&](const Store& s) { return sync_set_vault_setting(s, on); });
    if (!set) return std::unexpected(set.error());
    return state_sync_options(app);
  });
}

asio::awaitable<platform::Answer> cmd_sync_add(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(drive, read_arg<Drive>("sync_add", "drive", call.payload));
  QUILLORY_ARG(stack_id, read_arg<std::string>("sync_add", "stackId", call.payload));
  QUILLORY_RUN(ctx, [worker = ctx.handle()->state<SyncWorker>(), d = *drive,
                     stack_id = std::move(*stack_id)](AppState& app) -> Answer<Stack> {
    if (!worker) return std::unexpected(internal_error());
    SyncWorkerStatus& status = worker->shared->status;
    // A copy of the entry: the worker may replace the listing meanwhile.
    auto entry = status_listing_entry(status, d, stack_id);
    if (!entry) return std::unexpected(command_error_from_core(CoreError::not_found()));
    auto stack = app_write(
        app, {Area::stacks}, [&](const Store& s) { return store_stack_add_from_drive(s, *entry, stack_sync_of(d)); },
        Wake::synced_areas, true);
    if (!stack) return stack;
    // A catalog theme the stack wears joins this PC's list; a failure there
    // leaves the stack added.
    if (stack->theme) state_record_worn_catalog_themes(app, {*stack->theme});
    (void)status_stack_drive_set(status, stack->id, d);
    emit_data_changed(app, {Area::sync});
    return stack;
  });
}

}  // namespace quillory::desktop
