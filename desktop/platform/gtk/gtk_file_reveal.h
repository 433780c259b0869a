// Shows files and folders in the desktop's file manager: a file through
// org.freedesktop.FileManager1 ShowItems on the session bus (the folder opens
// with the file selected), falling back to opening its folder; a folder
// through the default handler of its file: address. A file itself is never
// opened or launched. Threads: any thread that may block (GIO's synchronous
// calls).
#pragma once

#include "desktop/platform/file_reveal.h"

namespace quillory::platform::gtk {

class GtkFileReveal final : public FileReveal {
 public:
  std::optional<std::string> open_folder(const std::string& folder) override;
  std::optional<std::string> show_file(const std::string& file) override;
};

}  // namespace quillory::platform::gtk
