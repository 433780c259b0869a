// A put that makes its folder when the drive says the folder is missing: the
// first write into a device's folder on a new drive needs no listing first.
// Blocks as the drive does; any thread the drive allows.
#pragma once

#include <string>
#include <string_view>

#include "core/sync/drive/cloud_drive.h"

namespace quillory {

// put; when that answers not_found, create_folder(folder) and put once more.
// Answers the file's new tag, or the error of the put, of create_folder or of
// the second put. Nothing else is retried.
[[nodiscard]] DriveResult<std::string> drive_put_making_folder(CloudDrive& drive, std::string_view folder,
                                                               std::string_view path, std::string_view content);

}  // namespace quillory
