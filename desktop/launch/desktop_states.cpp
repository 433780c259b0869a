#include "desktop/launch/desktop_states.h"

#include "desktop/launch/launch.h"
#include "desktop/open_note/open_note.h"
#include "desktop/pop/pop_window.h"
#include "desktop/windows/main_window.h"
#include "desktop/windows/window_access.h"

namespace quillory::desktop {

void desktop_states_register(AppHandle& handle, std::optional<std::filesystem::path> window_state_file) {
  // The back end registers it before Claude's socket serves; hosts without one get it here.
  if (!handle.state<PendingOpenNote>()) handle.manage(std::make_shared<PendingOpenNote>());
  handle.manage(std::make_shared<OpenFilesQueue>());
  handle.manage(std::make_shared<MainWindowState>());
  pop_register(handle);
  handle.manage(std::make_shared<WindowStateFile>(WindowStateFile{std::move(window_state_file)}));
}

}  // namespace quillory::desktop
