// Showing the user's own files in the file manager: a folder opened, or a
// file shown selected in its folder. Nothing is ever launched: a file is only
// shown, and open_folder opens folders only. platform/gtk asks the file
// manager over D-Bus (org.freedesktop.FileManager1 ShowItems) and otherwise
// opens the folder; platform/headless records the requests.
//
// Threads: any thread that may block; each call returns once the request is
// handed over (none) or has failed (why).
#pragma once

#include <optional>
#include <string>

namespace quillory::platform {

class FileReveal {
 public:
  virtual ~FileReveal() = default;
  // `folder` is an absolute path of an existing folder.
  virtual std::optional<std::string> open_folder(const std::string& folder) = 0;
  // `file` is an absolute path of an existing regular file.
  virtual std::optional<std::string> show_file(const std::string& file) = 0;
};

}  // namespace quillory::platform
