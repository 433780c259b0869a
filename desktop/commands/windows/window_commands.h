// The handlers of the window commands: the Pop window's five (pop_stack,
// pop_opened, pop_submit, pop_close, pop_handoff), flush_done,
// take_open_note, take_open_files and app_quit (the main window's own way
// to quit, which a desktop without a tray needs). The command table maps names to them.
// Four Pop commands check the calling window themselves ("Only the Pop
// window can do that."); flush_done, pop_handoff and the two takes answer
// null or nothing for any other window and change nothing.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_pop_stack);
QUILLORY_HANDLER(cmd_pop_opened);
QUILLORY_HANDLER(cmd_pop_submit);
QUILLORY_HANDLER(cmd_pop_close);
QUILLORY_HANDLER(cmd_pop_handoff);
QUILLORY_HANDLER(cmd_flush_done);
QUILLORY_HANDLER(cmd_app_quit);
QUILLORY_HANDLER(cmd_take_open_note);
QUILLORY_HANDLER(cmd_take_open_files);

}  // namespace quillory::desktop
