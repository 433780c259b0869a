// Flagging many pictures at once as held inside a sealed note's ciphertext,
// for a note whose pictures were all inlined into it. A body on the caller's
// connection inside the caller's write transaction.
#pragma once

#include <span>
#include <string>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// attachment_mark_in_sealed_note for each listed picture; hashes without a
// row are passed over.
[[nodiscard]] Status attachments_mark_in_sealed_note(Connection& conn, std::span<const std::string> hashes);

}  // namespace quillory
