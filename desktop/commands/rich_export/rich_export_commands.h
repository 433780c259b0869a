// The rich export's page commands.
//
// export_rich: the format is checked before anything else ("Choose an export
// format."); the save dialog ("Export notes", one "Export file" filter with
// the format as its extension, "Quillory.{format}" suggested) runs in the
// first blocking body together with the path rules and the export step; a
// cancelled dialog answers null. For "pdf" the HTML document is printed
// (desktop/rich_pdf) between the two bodies; the second body saves. Every
// buffer of exported content is zeroed whatever the outcome.
//
// copy_note_formats: one note as plain text, Markdown, AI text and HTML.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_export_rich);
QUILLORY_HANDLER(cmd_copy_note_formats);

}  // namespace quillory::desktop
