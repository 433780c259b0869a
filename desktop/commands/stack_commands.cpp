// The stack commands: create, change, archive, order and list stacks, and
// show a stack's context menu. Every stack write may change the theme the
// next window opens with, so it holds the first-paint lock and refreshes the
// snapshot.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stack_writes.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/stack_menu.h"
#include "desktop/payloads/args/stack_args.h"

namespace quillory::desktop {

namespace {

const AreaList kStacks{Area::stacks};

// One stack id in, the stack back, announced as a stack change.
using StackIdOp = Result<Stack> (*)(const Store&, std::string_view);

asio::awaitable<platform::Answer> stack_id_write(CommandContext& ctx, Call& call, const char* command, StackIdOp op) {
  QUILLORY_ARG(id, read_arg<std::string>(command, "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), op](AppState& app) {
    return app_write(app, kStacks, [&](const Store& s) { return op(s, id); }, Wake::synced_areas, true);
  });
}

}  // namespace

asio::awaitable<platform::Answer> cmd_stack_create(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack, ipc_arg_new_stack("stack_create", call.payload));
  QUILLORY_RUN(ctx, [stack = std::move(*stack)](AppState& app) {
    return app_write(app, kStacks, [&](const Store& s) { return store_stack_insert(s, stack); }, Wake::synced_areas,
                     true);
  });
}

asio::awaitable<platform::Answer> cmd_stack_update(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("stack_update", "id", call.payload));
  QUILLORY_ARG(patch, ipc_arg_stack_patch("stack_update", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), patch = std::move(*patch),
                     drive = ctx.sync_stack_drive()](AppState& app) -> Answer<Stack> {
    // A new sync target tells a running sync pass that the stack changed under it.
    if (patch.sync) app.sync_interrupt->exchange(true);
    const bool sync_only = patch.sync && !patch.name && !patch.color && !patch.theme && !patch.view && !patch.filters;
    auto stack = app_write(app, kStacks, [&](const Store& s) { return store_stack_update(s, id, patch); },
                           Wake::synced_areas, !sync_only);
    // The worker learns the new target after the stacks event has gone out.
    if (stack && patch.sync && drive && drive(stack->id, stack->sync)) emit_data_changed(app, {Area::sync});
    return stack;
  });
}

asio::awaitable<platform::Answer> cmd_stack_archive(CommandContext& ctx, Call& call) {
  co_return co_await stack_id_write(ctx, call, "stack_archive",
                                    static_cast<StackIdOp>(&store_stack_archive));
}

asio::awaitable<platform::Answer> cmd_stack_unarchive(CommandContext& ctx, Call& call) {
  co_return co_await stack_id_write(ctx, call, "stack_unarchive",
                                    static_cast<StackIdOp>(&store_stack_unarchive));
}

asio::awaitable<platform::Answer> cmd_stack_reorder(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ids, ipc_arg_string_list("stack_reorder", "ids", call.payload));
  QUILLORY_RUN(ctx, [ids = std::move(*ids)](AppState& app) {
    return app_write(app, kStacks, [&](const Store& s) { return store_stack_reorder(s, ids); },
                     Wake::synced_areas, true);
  });
}

asio::awaitable<platform::Answer> cmd_stack_get(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("stack_get", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    return app_read(app, [&](const Store& s) { return store_stack_get(s, id); });
  });
}

asio::awaitable<platform::Answer> cmd_stack_list(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(archived, read_arg<bool>("stack_list", "includeArchived", call.payload));
  QUILLORY_RUN(ctx, [archived = *archived](AppState& app) {
    return app_read(app, [&](const Store& s) { return store_stack_list(s, archived); });
  });
}

asio::awaitable<platform::Answer> cmd_stack_list_with_counts(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(archived, read_arg<bool>("stack_list_with_counts", "includeArchived", call.payload));
  QUILLORY_RUN(ctx, [archived = *archived](AppState& app) {
    return app_read(app, [&](const Store& s) { return stacks_list_with_counts(s, archived); });
  });
}

namespace {

// A position from the page, to the nearest whole pixel.
std::int32_t to_pixel(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::round(v), lo, hi));
}

}  // namespace

// Shows the menu and answers once it has closed: no store, no AppState, no
// body on the blocking pool. A choice arrives as the "stack-menu" event.
asio::awaitable<platform::Answer> cmd_stack_menu(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("stack_menu", "stackId", call.payload));
  QUILLORY_ARG(x, read_arg<double>("stack_menu", "x", call.payload));
  QUILLORY_ARG(y, read_arg<double>("stack_menu", "y", call.payload));
  QUILLORY_ARG(claude, read_arg<bool>("stack_menu", "claude", call.payload));
  if (call.window != "main") {
    co_return answer_of(Answer<void>(std::unexpected(
        command_error_new("stack_menu_window", "Stack menus belong to the main Quillory window."))));
  }
  auto menus = ctx.menus();
  if (!stack_menu_id_allowed(*stack_id) || !menus) co_return answer_of(Answer<void>(std::unexpected(internal_error())));
  platform::MenuPopup popup{call.window, stack_menu_items(*stack_id, *claude), to_pixel(*x), to_pixel(*y)};
  auto chosen = [target = ctx.menu_target()](std::string_view id) {
    if (auto t = target.lock()) stack_menu_on_item(*t, id);
  };
  const bool shown = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [&](auto handler) {
        auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
        menus->popup(std::move(popup), std::move(chosen), [waiting](bool shown) {
          auto home = asio::get_associated_executor(*waiting);
          asio::post(home, [waiting, shown]() mutable { std::move(*waiting)(shown); });
        });
      },
      asio::use_awaitable);
  co_return answer_of(shown ? Answer<void>() : Answer<void>(std::unexpected(internal_error())));
}

}  // namespace quillory::desktop
