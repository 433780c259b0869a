// Recording the catalog themes that stacks from another PC wear, so the
// themes shelf can offer to install them here.
// Threads: blocking-pool threads and the sync worker (the store slot is taken).
#pragma once

#include <span>
#include <string>

#include "desktop/app/app_state.h"

namespace quillory::desktop {

// Records nothing yet: the installed-themes record that keeps worn catalog
// themes replaces this body; callers already hand it the theme ids.
void state_record_worn_catalog_themes(AppState& app, std::span<const std::string> theme_ids);

}  // namespace quillory::desktop
