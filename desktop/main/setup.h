// The set-up hook: called once on the main thread when the shell's loop is
// ready and before any window exists. It fixes the data folder, builds the
// event sink, starts the application state (the store opens in the
// background), registers the desktop's shared states and the window-event
// handler, grabs the global shortcuts, keeps the login item, starts the
// background jobs and the due reminders (notifications go through libnotify)
// and builds the tray (a tray that cannot be built ends the program), and
// then hands the launch work to the blocking pool: the main window is shown
// unless the command line said otherwise. The exit steps stop the theme
// watcher, the reminders and the jobs, then the back end stops the sync
// worker, drops the Pop window's kept text, locks the Vault, clears a copied
// secret and closes the store; last they let go of the key grabs and the
// tray icon while the loop still runs. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/data_paths/data_paths.h"
#include "desktop/main/wiring.h"
#include "desktop/platform/gtk/gtk_shell.h"

namespace quillory::desktop {

// What the hook leaves behind for the handlers and the exit steps.
struct ProgramState {
  std::string app_id;
  std::string product_name;  // names the program's notifications
  std::optional<DataPaths> paths;
};

void setup_hook(platform::gtk::GtkShell& shell, ProgramState& state, Backend& backend,
                const std::vector<std::string>& args);

// A later launch's command line and working folder, handed over by the shell.
void second_launch(Backend& backend, std::vector<std::string> args, std::optional<std::string> cwd);

// The exit steps, on the main thread as the loop ends.
void exit_steps(Backend& backend);

}  // namespace quillory::desktop
