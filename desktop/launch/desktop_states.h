// Registers the desktop's shared states with the application handle, in the
// set-up hook's order: the open-note hand-over, the files waiting for the
// import screen, the main window's flush and close state, the Pop window's
// state (with the closer that closing and quitting use), and where the
// windows' saved places live. Called once by the set-up hook (and by tests);
// any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "desktop/app/app_handle.h"

namespace quillory::desktop {

void desktop_states_register(AppHandle& handle, std::optional<std::filesystem::path> window_state_file);

}  // namespace quillory::desktop
