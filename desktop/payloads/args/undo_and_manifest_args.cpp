/*
 * Reads two whole-record arguments, `undo` as an EditUndo and `manifest` as a ThemeManifest, for
 * the command the caller names.
 */
#include "desktop/payloads/args/undo_and_manifest_args.h"

namespace quillory {

ArgResult<EditUndo> ipc_arg_edit_undo(std::string_view command, const InvokePayload& payload) {
  return read_arg<EditUndo>(command, "undo", payload);
}

ArgResult<ThemeManifest> ipc_arg_theme_manifest(std::string_view command, const InvokePayload& payload) {
  return read_arg<ThemeManifest>(command, "manifest", payload);
}

}  // namespace quillory
