#include "desktop/main/setup.h"

#include "desktop/main/launch_args.h"
#include "desktop/main/main_window.h"
#include "desktop/main/standins.h"

namespace quillory::desktop {

void setup_hook(platform::gtk::GtkShell& shell, ProgramState& state, const std::vector<std::string>& args) {
  state.paths = process_data_paths();
  state.sink = std::make_unique<EventSink>(shell, log_warning);
  app_state_start(state.paths, *state.sink);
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
