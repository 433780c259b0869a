// The page's six theme shelf commands: the list with each theme's state on
// this PC, a theme's preview picture, downloading a theme into the import
// session, adding a catalogue theme, and the shelf's switch. Every command
// but the switch's two first checks that the shelf is on (theme_shelf_off);
// the shelf's state is the handle's ThemeShelf (desktop/themes/).
//
// The requests block on the blocking pool, each bounded by its time limit;
// nothing is retried.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/app/accessors.h"
#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_theme_shelf_list);
QUILLORY_HANDLER(cmd_theme_shelf_thumb);
QUILLORY_HANDLER(cmd_theme_shelf_prepare);
QUILLORY_HANDLER(cmd_theme_shelf_add);
QUILLORY_HANDLER(cmd_set_theme_shelf_enabled);
QUILLORY_HANDLER(cmd_theme_shelf_enabled);

// The check the four shelf commands make first: nothing when the shelf is on,
// else theme_shelf_off; a store that cannot be read answers its error.
[[nodiscard]] Answer<void> theme_shelf_require_on(AppState& app);

}  // namespace quillory::desktop
