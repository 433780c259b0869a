// The theme sessions. The import session: the one package read from the user's disk (or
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

// The theme editor's session: the source theme as it was read when the edit
// began (its sheet and assets never change in the editor).
struct ThemeEditSession {
  std::string ticket;
  ThemePackage source;
};

struct ThemeEdits {
  std::mutex mutex;  // held across a preview and a save
  std::optional<ThemeEditSession> session;  // guarded by mutex
  std::atomic<std::uint64_t> generation{0};  // incremented under mutex
};

// Drops the edit and the import sessions and moves their generations on,
// and empties the theme shelf's picture cache
// (whichever is registered on the handle), one lock at a time. Run before and
// after the main window hides to the tray.
void theme_sessions_clear(AppHandle& handle);

}  // namespace quillory::desktop
