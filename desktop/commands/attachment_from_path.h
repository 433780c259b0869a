// A picture file the user chose, into the store.
//
//   auto added = attachment_add_from_path(dialog_answer, app);  // none in: none out
//
// The dialog's answer becomes a local path (dialog_path_to_local; else
// invalid_input "a picture has to be a file"), passes check_user_path (else
// invalid_input "a picture has to be a file on a drive or a file share"), is
// looked at without following a link (a failure: io; a folder, a link, a
// FIFO, a device or a socket: invalid_input "a picture has to be a file"), and
// is read without blocking and never past 26,214,401 bytes (more than
// 26,214,400: invalid_input "a picture is over the size limit"; open or read
// failures: io). The file is closed before state_attachment_add stores it.
// Threads: the blocking pool.
#pragma once

#include <optional>
#include <string>

#include "core/attachments/attachment_store.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

[[nodiscard]] Answer<std::optional<Attachment>> attachment_add_from_path(const std::optional<std::string>& answer,
                                                                        AppState& app);

}  // namespace quillory::desktop
