/*
 * Runs the core's attachment calls on the open store: adding goes through a quiet write that names
 * no area, resolving through a read.
 */
#include "desktop/app/attachment_accessors.h"

namespace quillory::desktop {

Answer<Attachment> state_attachment_add(AppState& app, std::span<const std::uint8_t> bytes) {
  return app_quiet_write(app, {}, [&](const Store& s) { return attachment_add_accessor(s, bytes); });
}

Answer<ResolvedAttachment> state_attachment_resolve(AppState& app, std::string_view hash) {
  return app_read(app, [&](const Store& s) { return attachment_resolve(s, hash); });
}

}  // namespace quillory::desktop
