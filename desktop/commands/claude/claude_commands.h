// The page's Claude commands (main window only): the seven that list and
// settle Claude's suggestions, run on the blocking pool under the command
// guard, and claude_selection, the page's answer to a selection request,
// handled on the async runtime without the pool. The answering window's
// label comes from the web view that sent the call, never from the message.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_claude_suggestions);
QUILLORY_HANDLER(cmd_claude_suggestion_accept);
QUILLORY_HANDLER(cmd_claude_suggestion_undo);
QUILLORY_HANDLER(cmd_claude_suggestion_discard);
QUILLORY_HANDLER(cmd_claude_suggestion_add_all);
QUILLORY_HANDLER(cmd_claude_suggestion_add_tag);
QUILLORY_HANDLER(cmd_claude_suggestion_dismiss);
QUILLORY_HANDLER(cmd_claude_selection);

}  // namespace quillory::desktop
