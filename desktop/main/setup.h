// The set-up hook: called once on the main thread when the shell's loop is
// ready and before any window exists. It fixes the data folder, builds the
// event sink, starts the application state (the store opens in the
// background) and the services that exist, and then does the launch work:
// the main window is shown unless the command line said otherwise.
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/main/data_paths.h"
#include "desktop/main/wiring.h"
#include "desktop/platform/gtk/gtk_shell.h"

namespace quillory::desktop {

// What the hook leaves behind for the handlers and the exit steps.
struct ProgramState {
  std::optional<DataPaths> paths;
};

void setup_hook(platform::gtk::GtkShell& shell, ProgramState& state, Backend& backend,
                const std::vector<std::string>& args);

// The launch work for a command line (own or forwarded by a second launch).
void launch_work(platform::gtk::GtkShell& shell, const std::vector<std::string>& args);

}  // namespace quillory::desktop
