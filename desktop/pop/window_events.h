// The one window-event handler the shell calls for every event of every
// window: first the main window's part (a close request is refused and
// handled as a close to the tray or a quit; a display or scale change
// re-checks its reach), then the Pop window's part (focus changes and its
// close request). Answers whether the shell keeps the window on a close
// request. Threads: the shell's loop; never waits.
#pragma once

#include <memory>
#include <string_view>

#include "desktop/app/app_handle.h"
#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

[[nodiscard]] bool window_event_dispatch(const std::shared_ptr<AppHandle>& handle, std::string_view label,
                                         platform::WindowEventKind kind);

}  // namespace quillory::desktop
