// Small helpers the steps of a sync pass share: leaving a step early on a
// stop or a failure, and the drive answers a pass reads leniently (a missing
// folder lists as empty, a missing file deletes as done). Any thread; they
// block as the drive does.
#pragma once

#include <string_view>
#include <vector>

#include "core/sync/cycle/pass_context.h"
#include "core/sync/drive/cloud_drive.h"

// Leaves the enclosing PassStep function when `expr` (a PassStep) failed or stopped.
#define QUILLORY_PASS_STEP(expr)                              \
  do {                                                        \
    if (auto quillory_step = (expr); !quillory_step || *quillory_step) { \
      return quillory_step;                                   \
    }                                                         \
  } while (false)

namespace quillory {

// The folder's entries; not_found lists as empty.
[[nodiscard]] DriveResult<std::vector<DriveEntry>> drive_list_or_empty(CloudDrive& drive, std::string_view path);

// Deletes the file; not_found counts as done.
[[nodiscard]] DriveStatus drive_remove_if_present(CloudDrive& drive, std::string_view path);

// A device folder: a folder named by 26 ULID characters, in either case and
// whatever the first.
[[nodiscard]] bool drive_entry_is_device_folder(const DriveEntry& entry);
// A picture blob: a file named by 64 lower-case hex digits.
[[nodiscard]] bool drive_entry_is_picture(const DriveEntry& entry);

// After a write of this device's head file: keeps the etag and the bytes'
// SHA-256 hex as the newest of the last 8 own writes, and the etag as head_etag.
void sync_remember_own_write(SyncStackState& state, std::string etag, std::string_view bytes);

}  // namespace quillory
