// The theme accessors: every change to the installed themes or the catalogue
// runs under the theme lock (AppState::first_paint_lock, which guards the
// first-paint appearance), then the store slot's read side, then, inside the
// core operation, the themes folder's own operation lock. A success refreshes
// the first-paint appearance under both and, after the slot is released,
// announces "data-changed" for appearance (the caller then sends
// "themes-changed"). A theme operation's failure is answered as
// theme_package with its own sentence; store failures keep their codes.
//
// Threads: only threads that may block (the blocking pool, the sync worker).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/themes/ops/theme_install.h"
#include "core/themes/package/theme_entry.h"
#include "desktop/app/app_state.h"
#include "desktop/payloads/answers/theme_answers.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

// {theme_package, sentence, null}: the one shape of a theme operation's failure.
[[nodiscard]] CommandError theme_package_error(std::string_view sentence);
// A core error of a theme operation: its sentence as theme_package when it is
// one (invalid_input), otherwise the usual mapping.
[[nodiscard]] CommandError theme_command_error(const CoreError& error);

// The themes folder of the open store, read under a short read lock.
[[nodiscard]] Answer<std::filesystem::path> state_themes_dir(AppState& app);

[[nodiscard]] Answer<ThemeEntry> state_theme_install(AppState& app, const std::filesystem::path& themes_dir,
                                                     ThemePackage package, ThemeCollisionPolicy policy);
[[nodiscard]] Answer<void> state_theme_remove(AppState& app, const std::filesystem::path& themes_dir,
                                              std::string_view id);
// The catalogue themes newly added; "data-changed" on success either way.
[[nodiscard]] Answer<std::vector<std::string>> state_theme_catalog_add(AppState& app,
                                                                       const std::vector<std::string>& ids);
// Whether the id was added; "data-changed" on success either way.
[[nodiscard]] Answer<bool> state_theme_catalog_remove(AppState& app, std::string_view id);
[[nodiscard]] Answer<ThemeReferences> state_theme_references(AppState& app, std::string_view id);
// For the sync worker and adding a stack from a drive: adds the catalogue
// themes that stacks from another PC wear (other ids are passed over; with
// none left nothing is locked). Announces appearance as the catalogue add
// does; when a theme was new, logs it and sends "themes-changed" so the page
// lists it. A failure has nobody to answer, so it is logged.
void state_record_worn_catalog_themes(AppState& app, const std::vector<std::string>& ids);
// Once per database, after the store opens or is restored: adds the
// catalogue themes the appearance and the stacks already wear, so nothing
// worn goes missing from the list; logs the ids added or the failure. The
// caller holds the store slot.
void state_add_worn_catalog_themes(const Store& store);

// Refreshes the first-paint appearance from the themes folder as it is now
// (under the theme lock and the read side) and sends "data-changed" for
// appearance; no_store when no store is open. For changes made outside the
// program.
[[nodiscard]] Answer<void> state_theme_reload(AppState& app);

// The installed themes with the added catalogue themes, as the appearance
// screen lists them. The themes folder is read outside the store slot; each
// folder that did not load is logged as a warning.
[[nodiscard]] Answer<InstalledThemes> appearance_installed_themes(AppState& app);

}  // namespace quillory::desktop
