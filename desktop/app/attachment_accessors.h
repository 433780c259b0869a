// The store's pictures as the desktop reaches them.
//
// state_attachment_add stores picture bytes (the store checks them: 1 to
// 26,214,400 bytes of PNG, JPEG, GIF or WebP) and answers the stored row,
// the first one when the same bytes were stored before. It announces no
// area and wakes no sync: a picture changes nothing until a note refers to it.
// state_attachment_resolve answers a visible picture's row and file (the
// store's rule: linked to a note, or unlinked and never part of a sealed
// note); `not_found` otherwise, `invalid_input` for a text that is not 64
// lower-case hex digits.
// Both take the store slot's read side (`no_store` when closed).
// Threads: only threads that may block.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/attachments/attachment_transactions.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

[[nodiscard]] Answer<Attachment> state_attachment_add(AppState& app, std::span<const std::uint8_t> bytes);
[[nodiscard]] Answer<ResolvedAttachment> state_attachment_resolve(AppState& app, std::string_view hash);

}  // namespace quillory::desktop
