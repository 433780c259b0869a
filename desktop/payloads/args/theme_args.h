// Theme arguments: the whole-record argument `manifest` of
// theme_edit_preview and theme_edit_save, a ThemeManifest as a package's
// "theme.json" holds it. The record is declared in shared_records.h and
// refuses keys it does not have; a missing key fails the command, and null is
// no record ("invalid type: null, expected struct ThemeManifest"). Pure
// reader; any thread.
#pragma once

#include <string_view>

#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/shared_records.h"

namespace quillory {

// `manifest` of theme_edit_preview and theme_edit_save.
[[nodiscard]] ArgResult<ThemeManifest> ipc_arg_theme_manifest(std::string_view command,
                                                              const InvokePayload& payload);

}  // namespace quillory
