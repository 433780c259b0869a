// The page's theme commands. Each reads its arguments (a bad one rejects the
// call before any work), runs its body on the blocking pool under the command
// guard and answers JSON or the CommandError; every failure of a theme
// package operation is theme_package with its sentence
// (desktop/app/theme_accessors.h). The dialogs are the shell's
// (platform::Dialogs), the file manager the handle's platform::FileHandover, the
// import session the handle's ThemeImports (desktop/app/theme_sessions.h).
// Changes send "data-changed" for appearance, then "themes-changed".
#pragma once

#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_theme_pick_import);
QUILLORY_HANDLER(cmd_theme_install);
QUILLORY_HANDLER(cmd_theme_cancel_import);
QUILLORY_HANDLER(cmd_theme_remove);
QUILLORY_HANDLER(cmd_theme_references);
QUILLORY_HANDLER(cmd_theme_open_folder);
QUILLORY_HANDLER(cmd_theme_export);
QUILLORY_HANDLER(cmd_installed_themes);
// The theme editor (theme_edit_commands.cpp): one edit session, ThemeEdits.
QUILLORY_HANDLER(cmd_theme_edit_begin);
QUILLORY_HANDLER(cmd_theme_edit_preview);
QUILLORY_HANDLER(cmd_theme_edit_save);
QUILLORY_HANDLER(cmd_theme_edit_cancel);

}  // namespace quillory::desktop
