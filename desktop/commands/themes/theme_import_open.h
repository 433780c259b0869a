// Opening the theme import session for a package that has been read and
// validated, whether it was picked on disk or downloaded from the shelf.
#pragma once

#include <cstdint>

#include "core/themes/package/theme_package.h"
#include "desktop/app/accessors.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/payloads/answers/theme_answers.h"

namespace quillory::desktop {

// The session's ticket and preview, unless the main window closed to the tray
// since `seen` (the sessions' generation read before the work began).
[[nodiscard]] Answer<ThemeImportPick> theme_import_open(AppState& app, ThemeImports& imports, ThemePackage package,
                                                        std::uint64_t seen);

}  // namespace quillory::desktop
