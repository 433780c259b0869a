// The put that makes its folder on a not_found answer.
#include "core/sync/drive/drive_put_making_folder.h"

#include <utility>

namespace quillory {

DriveResult<std::string> drive_put_making_folder(CloudDrive& drive, std::string_view folder, std::string_view path,
                                                 std::string_view content) {
  auto first = drive.put(path, content);
  if (first || !first.error().is_not_found()) return first;
  if (auto made = drive.create_folder(folder); !made) return std::unexpected(std::move(made.error()));
  return drive.put(path, content);
}

}  // namespace quillory
