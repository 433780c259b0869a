// The log lines for folders an operation could not flush after a rename in
// it: the operation answered done (the rename stands), and only the log
// tells that a power loss may still undo it.
#pragma once

#include "core/io/unflushed_folder.h"

namespace quillory::desktop {

// One warning per folder, under the state's target.
void log_unflushed_folders(const UnflushedFolders& folders);

}  // namespace quillory::desktop
