// The back end the test host hands its calls to: the program's own command
// table over a store in the host's data folder, its events going to the
// host's event streams. Any thread.
#pragma once

#include <filesystem>
#include <memory>

#include "desktop/backend/backend.h"
#include "desktop/platform/dialogs.h"
#include "desktop/platform/opener.h"
#include "desktop/platform/shell.h"

namespace quillory::testhost {

// Starts the back end: the store at <data_dir>/quillory.db opens in the
// background while calls may already arrive (they answer no_store until then).
// The file dialogs answer from `dialogs`' script; the opener is registered
// for the back end as the shell's.
void start_backend(desktop::Backend& backend, const std::filesystem::path& data_dir,
                   std::shared_ptr<platform::EventTarget> events, std::shared_ptr<platform::Dialogs> dialogs,
                   std::shared_ptr<platform::Opener> opener);

// Registers an in-process window shell whose main window is shown, so that
// the back end's questions to the main window (Claude's selection) reach the
// page in the browser.
void show_main_window(desktop::Backend& backend);

}  // namespace quillory::testhost
