// The page's answer to an editor right click: handed to the shell's loop,
// where the waiting menu takes it. Answers null whether or not the request
// was still waiting.
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/editor_menu/editor_menu.h"
#include "desktop/payloads/args/editor_args.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_editor_menu_state(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(request_id, read_arg<std::uint32_t>("editor_menu_state", "requestId", call.payload));
  QUILLORY_ARG(state, ipc_arg_editor_menu_state("editor_menu_state", call.payload));
  auto broker = ctx.handle()->state<EditorMenuBroker>();
  const bool posted = broker && broker->post_complete(*request_id, call.window, std::move(*state));
  co_return answer_of(posted ? Answer<void>() : Answer<void>(std::unexpected(internal_error())));
}

}  // namespace quillory::desktop
