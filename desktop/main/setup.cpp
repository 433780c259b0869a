#include "desktop/main/setup.h"

#include "desktop/main/launch_args.h"
#include "desktop/main/main_window.h"

namespace quillory::desktop {

void setup_hook(platform::gtk::GtkShell& shell, ProgramState& state, Backend& backend,
                const std::vector<std::string>& args) {
  state.paths = process_data_paths();
  // The shell outlives the back end's events: the exit steps stop them first.
  backend.start(state.paths ? std::optional(state.paths->db_path) : std::nullopt, std::shared_ptr<platform::EventTarget>(&shell, [](platform::EventTarget*) {}));
  launch_work(shell, args);
}

void launch_work(platform::gtk::GtkShell& shell, const std::vector<std::string>& args) {
  const LaunchRequest request = launch_request(args);
  if (!request.shows_main_window()) return;
  // The appearance comes from the application state once it exists; until
  // then the window opens in the system's light or dark "basic" look.
  if (!main_window_show_or_create(shell, std::nullopt)) {
    log_warning("quillory_desktop_lib::windows", "the main window could not be opened: the shell refused the window");
  }
}

}  // namespace quillory::desktop
