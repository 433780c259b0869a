// What the program is made of besides the shell and the back end: the
// application description with its page store and allow lists, the log file,
// the answer of the theme scheme, the system's global
// shortcuts and the work behind paste to pop. Built once by `run` and the
// set-up hook.
// Any thread, unless a function says otherwise.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app_context/app_description.h"
#include "desktop/backend/backend.h"
#include "desktop/data_paths/data_paths.h"
#include "desktop/platform/hotkeys.h"
#include "desktop/platform/shell.h"
#include "desktop/tray/tray.h"

namespace quillory::desktop {

// The description and the page source the shell serves from it. The
// admission is taken from `app.authority` where the description stays put
// (it refers to the authority it came from).
struct ProgramDescription {
  app_context::AppDescription app;
  platform::PageSource pages;
};

[[nodiscard]] ProgramDescription build_program_description();

void log_warning(std::string_view target, std::string_view message);
// The log file: <$XDG_STATE_HOME or ~/.local/state>/<identifier>/logs/<product>.log.
void logging_start(const app_context::AppDescription& description);

// The X11 key grabs; on a display without them, shortcuts that refuse every
// chord (each then shows as taken). Main thread.
[[nodiscard]] std::shared_ptr<platform::GlobalShortcuts> system_shortcuts();
// What the tray's "Paste to pop" and the paste shortcut run.
[[nodiscard]] PasteToPopWork paste_to_pop_work();

}  // namespace quillory::desktop
