/*
 * Reads the `manifest` argument as a ThemeManifest for the command the caller names.
 */
#include "desktop/payloads/args/theme_args.h"

namespace quillory {

ArgResult<ThemeManifest> ipc_arg_theme_manifest(std::string_view command, const InvokePayload& payload) {
  return read_arg<ThemeManifest>(command, "manifest", payload);
}

}  // namespace quillory
