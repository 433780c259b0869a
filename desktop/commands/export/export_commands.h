// export_stack_text: asks for a destination with the save dialog (from the
// blocking pool), writes the stack's notes as a text file with its companion
// and answers the counts, or null when the dialog was cancelled. A path that
// is no local .txt file is `export_path`; every failure of the export itself
// reads as one `export_failed` sentence, which tells the user what the files
// left behind mean.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_export_stack_text);

}  // namespace quillory::desktop
