// The import screen's command handlers, and the read of one text file for the
// page. Each reads its arguments (a bad one rejects the call before any work),
// runs one body on the blocking pool under the command guard and answers JSON
// or the CommandError.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_read_file_text);

}  // namespace quillory::desktop
