// The theme import session: the one package read from the user's disk (or
// the theme shelf) and kept in memory under a ticket until it is installed,
// cancelled, replaced by another, or the main window closes to the tray.
// The generation counter lets a pick that began before that close find out
// that it expired. Registered on the application handle at start-up.
//
// Threads: any; the session mutex is held only to compare and swap, never
// across a dialog, a read, the store or an install.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/themes/package/theme_package.h"
#include "desktop/app/app_handle.h"

namespace quillory::desktop {

struct ThemeImportSession {
  std::string ticket;
  ThemePackage package;
};

struct ThemeImports {
  std::mutex mutex;
  std::optional<ThemeImportSession> session;  // guarded by mutex
  std::atomic<std::uint64_t> generation{0};    // incremented under mutex
};

// Drops the import session and moves the generation on; the handle's
// ThemeImports, when registered. Run before and after the main window hides
// to the tray.
void theme_sessions_clear(AppHandle& handle);

}  // namespace quillory::desktop
