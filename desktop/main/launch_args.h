// What a command line asks of the windows at launch (and at a second
// launch): the main window is shown when files were named, or when neither
// "--quick" nor "--minimized" was given. Pure; any thread.
#pragma once

#include <string>
#include <vector>

namespace quillory::desktop {

struct LaunchRequest {
  bool quick = false;
  bool minimized = false;
  std::vector<std::string> files;

  [[nodiscard]] bool shows_main_window() const { return !files.empty() || (!quick && !minimized); }
};

// `args` as the process got them, the program's own path first.
[[nodiscard]] LaunchRequest launch_request(const std::vector<std::string>& args);

}  // namespace quillory::desktop
