// The organization commands: settings, a stack's suggestions, apply and dismiss.
#include "core/organization/organization_actions.h"
#include "core/organization/organization_hints.h"
#include "core/organization/organization_settings.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/payloads/args/organization_args.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_organization_settings(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return store_read_organization_settings(s); });
  });
}

asio::awaitable<platform::Answer> cmd_set_organization_settings(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(patch, ipc_arg_organization_settings_patch("set_organization_settings", call.payload));
  QUILLORY_RUN(ctx, [patch = std::move(*patch)](AppState& app) {
    // The area list is a temporary that lives until app_write returns, which is enough because it
    // is used within this one expression. ids_write, by contrast, carries its list into a later
    // call.
    return app_write(app, {Area::settings}, [&](const Store& s) { return organization_settings_save(s, patch); });
  });
}

asio::awaitable<platform::Answer> cmd_organization_hints(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("organization_hints", "stackId", call.payload));
  QUILLORY_RUN(ctx, [stack_id = std::move(*stack_id)](AppState& app) {
    // Hints are fetched through app_read, so asking for them announces no change.
    return app_read(app, [&](const Store& s) { return organization_hints_read(s, stack_id); });
  });
}

asio::awaitable<platform::Answer> cmd_organization_apply(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("organization_apply", "stackId", call.payload));
  QUILLORY_ARG(note_id, read_arg<std::string>("organization_apply", "noteId", call.payload));
  // The kind is turned into its enum before the store is involved, so an unreadable one is a
  // rejection rather than a command error.
  QUILLORY_ARG(kind, read_arg<OrganizationKind>("organization_apply", "kind", call.payload));
  QUILLORY_ARG(target, read_arg<std::string>("organization_apply", "target", call.payload));
  QUILLORY_RUN(ctx, [stack_id = std::move(*stack_id), note_id = std::move(*note_id), kind = *kind,
                                    target = std::move(*target)](AppState& app) {
    // The page names a hint by its stack, note, kind and target; no id of the hint itself is
    // passed.
    return app_write(app, {Area::notes},
                     [&](const Store& s) { return organization_hint_apply(s, stack_id, note_id, kind, target); });
  });
}

asio::awaitable<platform::Answer> cmd_organization_dismiss(CommandContext& ctx, Call& call) {
  // Unlike applying, a dismissal takes no stackId: note, kind and target are enough to name it.
  QUILLORY_ARG(note_id, read_arg<std::string>("organization_dismiss", "noteId", call.payload));
  QUILLORY_ARG(kind, read_arg<OrganizationKind>("organization_dismiss", "kind", call.payload));
  QUILLORY_ARG(target, read_arg<std::string>("organization_dismiss", "target", call.payload));
  QUILLORY_RUN(ctx, [note_id = std::move(*note_id), kind = *kind,
                                    target = std::move(*target)](AppState& app) {
    // Announces settings, not notes, so a view that should react to a dismissal has to follow that
    // area, while an applied hint is announced under notes.
    return app_write(app, {Area::settings},
                     [&](const Store& s) { return organization_hint_dismiss(s, note_id, kind, target); });
  });
}

}  // namespace quillory::desktop
