// The settings commands: general, appearance, editor and detection settings.
#include "core/settings/detection_settings.h"
#include "core/settings/appearance_settings.h"
#include "core/settings/editor_preferences.h"
#include "core/settings/general_settings.h"
#include "core/settings/settings_reads.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/login_item/general_settings_apply.h"
#include "desktop/payloads/args/settings_args.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_general_settings(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    // Returns the core's result as it is, so a failed read or a closed store becomes the command's
    // error.
    return app_read(app, [](const Store& s) { return general_settings_get(s); });
  });
}

asio::awaitable<platform::Answer> cmd_set_general_settings(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(patch, ipc_arg_general_settings_patch("set_general_settings", call.payload));
  // The save also registers the shortcuts and follows launch at login; until
  // the login item and the shortcut states are registered nothing is stored.
  const auto& handle = ctx.handle();
  // Naming the handle in the capture list copies it into the body, even though the local is a
  // reference. Both states are looked up here, before the body starts, and are null if they were
  // not registered.
  QUILLORY_RUN(ctx, [handle, login = handle->state<LoginItemState>(), hotkeys = handle->state<HotkeyState>(),
                     patch = std::move(*patch)](AppState& app) -> Answer<GeneralSettingsSaved> {
    // Must come before the apply call, which is given both states dereferenced.
    if (!login || !hotkeys) return std::unexpected(internal_error());
    return general_settings_apply(*handle, app, *login, *hotkeys, patch);
  });
}

asio::awaitable<platform::Answer> cmd_appearance_settings(CommandContext& ctx, Call&) {
  // Takes no arguments and needs just read access, unlike the setter below, which goes through
  // app_write.
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return appearance_settings_get(s); });
  });
}

asio::awaitable<platform::Answer> cmd_set_appearance_settings(CommandContext& ctx, Call& call) {
  // The argument is a patch, not a full set of settings. It is parsed before the body starts, so
  // the write is given a complete, typed value.
  QUILLORY_ARG(patch, ipc_arg_appearance_settings_patch("set_appearance_settings", call.payload));
  QUILLORY_RUN(ctx, [patch = std::move(*patch)](AppState& app) {
    // Appearance is not synced: the worker is not woken.
    return app_write(app, {Area::appearance}, [&](const Store& s) { return appearance_settings_set(s, patch); },
                     Wake::never, true);
  });
}

asio::awaitable<platform::Answer> cmd_editor_preferences(CommandContext& ctx, Call&) {
  // Reads through app_read, so it names no changed area.
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return editor_preferences_get(s); });
  });
}

asio::awaitable<platform::Answer> cmd_set_editor_preferences(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(patch, ipc_arg_editor_preferences_patch("set_editor_preferences", call.payload));
  QUILLORY_RUN(ctx, [patch = std::move(*patch)](AppState& app) {
    // Reported under the general settings area, not one of its own. No wake argument is given, so
    // app_write's default applies, in contrast to the appearance setter.
    return app_write(app, {Area::settings}, [&](const Store& s) { return editor_preferences_update(s, patch); });
  });
}

asio::awaitable<platform::Answer> cmd_detection_settings(CommandContext& ctx, Call&) {
  // The reader of the values that the setter below patches; a read failure passes through
  // unchanged.
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return store_read_detection_settings(s); });
  });
}

asio::awaitable<platform::Answer> cmd_set_detection_settings(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(patch, ipc_arg_detection_settings_patch("set_detection_settings", call.payload));
  QUILLORY_RUN(ctx, [patch = std::move(*patch)](AppState& app) {
    // Names notes as a changed area beside settings, and goes through app_quiet_write where the
    // other setters here use app_write or the apply step. Keep both areas if this call is changed.
    return app_quiet_write(app, {Area::settings, Area::notes},
                           [&](const Store& s) { return detection_settings_update(s, patch); });
  });
}

}  // namespace quillory::desktop
