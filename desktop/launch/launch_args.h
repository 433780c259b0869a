// Scanning one command line (the program's own, or a later launch's handed
// over with its working folder).
//
// "--quick" and "--minimized" (exact, letter case counts) set their flags;
// other "--" arguments are ignored. Every other argument is a text file to
// import: joined to the working folder (none: files are ignored), passed
// through check_user_path, it must name an existing regular file (folders,
// FIFOs and devices are refused) whose extension is "txt" in any ASCII case,
// and its path must be valid UTF-8. Files are compared by their resolved
// path (symlinks and ".." followed), byte for byte, so one file named twice
// is kept once and distinct files whose names differ only in case stay
// apart. Refused arguments are skipped without a word: a launch never fails
// because of its arguments.
// Threads: any thread (reads the file system).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillory::desktop {

struct LaunchArgs {
  std::vector<std::string> files;  // resolved paths, command-line order
  bool minimized = false;
  bool quick = false;

  // The main window opens when a file was accepted or neither flag was given.
  [[nodiscard]] bool shows_main_window() const { return !files.empty() || (!quick && !minimized); }
};

// `args` as the process got them, the program's own path first.
[[nodiscard]] LaunchArgs launch_args_parse(const std::vector<std::string>& args,
                                           const std::optional<std::filesystem::path>& working_folder);

}  // namespace quillory::desktop
