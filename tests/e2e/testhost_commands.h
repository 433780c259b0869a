// The back end the test host hands its calls to: the program's own command
// table over a store in the host's data folder, its events going to the
// host's event streams. Any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "desktop/backend/backend.h"
#include "desktop/platform/dialogs.h"
#include "desktop/platform/opener.h"
#include "desktop/platform/shell.h"

namespace quillory::testhost {

// Starts the back end: the store at <data_dir>/quillory.db opens in the
// background while calls may already arrive (they answer no_store until then).
// The file dialogs answer from `dialogs`' script; the opener is registered
// for the back end as the shell's. With `sync`, the sync worker starts as
// this PC (`identity`) over the drives it names.
void start_backend(desktop::Backend& backend, const std::filesystem::path& data_dir,
                   std::shared_ptr<platform::EventTarget> events, std::shared_ptr<platform::Dialogs> dialogs,
                   std::shared_ptr<platform::Opener> opener, std::optional<desktop::SyncSetup> sync = std::nullopt,
                   desktop::MachineIdentity identity = {});

// The sync set-up of `--drives FILE`: the drive services of that file (a
// services.json, its endpoint overrides honoured) with sign-ins kept in
// memory, and this PC's name from its "pcName" (a fresh machine tag each
// run). None when the file does not read.
[[nodiscard]] std::optional<std::pair<desktop::SyncSetup, desktop::MachineIdentity>> drives_setup(
    const std::filesystem::path& file);

// Registers an in-process window shell whose main window is shown, so that
// the back end's questions to the main window (Claude's selection) reach the
// page in the browser.
void show_main_window(desktop::Backend& backend);

}  // namespace quillory::testhost
