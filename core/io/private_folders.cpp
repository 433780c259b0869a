#include "core/io/private_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace quillory {

int make_private_folders(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return 0;
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (const int err = make_private_folders(dir.parent_path())) return err;
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno != EEXIST) return errno;
    // Made meanwhile by someone else; fine when it is a folder.
    if (!std::filesystem::is_directory(dir, ec)) return ENOTDIR;
  }
  return 0;
}

}  // namespace quillory
