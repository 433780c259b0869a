/*
 * Turns each unflushed folder into one warning with its path, the step it followed and the cause;
 * an empty list logs nothing.
 */
#include "desktop/app/unflushed_log.h"

#include <string>

#include "desktop/logging/log.h"

namespace quillory::desktop {

void log_unflushed_folders(const UnflushedFolders& folders) {
  for (const UnflushedFolder& f : folders) {
    log_warn(kLogState, "the folder " + f.folder.string() + " was not flushed to disk after " + f.what +
                            ", so a power loss may undo that: " + f.cause);
  }
}

}  // namespace quillory::desktop
