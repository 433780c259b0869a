// Handing a file or folder to the desktop: showing it in the file manager,
// opening a folder, and opening a file with the program registered for its
// type.
//
//   if (auto why = handover.reveal("/home/me/notes.txt")) ...   // not shown
//
// reveal only ever shows: the file manager selects the item
// (org.freedesktop.FileManager1.ShowItems on the session bus) or, without
// one, the folder that holds it is opened. The item itself is never opened,
// since a path could name a script or a launcher.
//
// Threads: every call may block; call from a thread that may (the blocking
// pool).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillory::platform {

class FileHandover {
 public:
  virtual ~FileHandover() = default;
  // none: shown; else why not.
  virtual std::optional<std::string> reveal(const std::filesystem::path& item) = 0;
  // Whether some program is registered for files of this file's type.
  virtual bool has_program_for(const std::filesystem::path& file) = 0;
  // none: the registered program was started; else why not.
  virtual std::optional<std::string> open_file(const std::filesystem::path& file) = 0;
  // Opens a folder in the file manager; anything but a folder is refused.
  virtual std::optional<std::string> open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace quillory::platform
