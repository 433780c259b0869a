// The installed-theme listing the appearance screen shows (and the theme
// removal answers with): the theme folders of the data folder's `themes`
// folder in ascending name order, the folders that did not load with why,
// and the catalogue themes the user added, in built-in order.
//
// Stand-in until theme packages are loaded: a folder is listed when it holds
// a "theme.css" (theme_is_installed_folder) and its entry carries only the
// id (as its name too); any other folder is skipped, and each skip is logged.
// A missing or unreadable themes folder answers empty lists.
//
// Threads: the blocking pool; the store slot is held only to read the folder
// path and the catalogue.
#pragma once

#include "desktop/app/accessors.h"
#include "desktop/payloads/answers/theme_answers.h"

namespace quillory::desktop {

[[nodiscard]] Answer<InstalledThemes> appearance_installed_themes(AppState& app);

}  // namespace quillory::desktop
