// The import screen's command handlers, and the read of one text file for the
// page. Each reads its arguments (a bad one rejects the call before any work)
// and answers JSON or the CommandError. The preview, the check, the commit,
// the file dialog, the held answers' recheck and the file read run on the
// blocking pool under the command guard; take_import_report and
// import_answers_hold only touch ImportState and run in the handler. The three
// ImportState commands act for the main window only (others: null).
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_import_pick_files);
QUILLORY_HANDLER(cmd_import_preview);
QUILLORY_HANDLER(cmd_import_check);
QUILLORY_HANDLER(cmd_import_commit);
QUILLORY_HANDLER(cmd_take_import_report);
QUILLORY_HANDLER(cmd_import_answers_hold);
QUILLORY_HANDLER(cmd_take_import_answers);
QUILLORY_HANDLER(cmd_read_file_text);

}  // namespace quillory::desktop
