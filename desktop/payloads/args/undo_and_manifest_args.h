// The whole-record arguments of claude_suggestion_undo (`undo`, an EditUndo
// echoed back from the accept answer) and of theme_edit_preview and
// theme_edit_save (`manifest`, a ThemeManifest as a package's "theme.json"
// holds it). Both records are declared in shared_records.h and refuse keys
// they do not have; a missing key fails the command, and null is no record
// ("invalid type: null, expected struct EditUndo"). Pure readers; any thread.
#pragma once

#include <string_view>

#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/shared_records.h"

namespace quillory {

[[nodiscard]] ArgResult<EditUndo> ipc_arg_edit_undo(std::string_view command, const InvokePayload& payload);
[[nodiscard]] ArgResult<ThemeManifest> ipc_arg_theme_manifest(std::string_view command,
                                                              const InvokePayload& payload);

}  // namespace quillory
