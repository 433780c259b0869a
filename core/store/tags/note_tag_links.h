// The links between notes and tags (the note_tags table) as the note
// operations make and drop them. Bodies: the caller's connection inside the
// caller's write transaction.
#pragma once

#include <span>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/tag_record.h"

namespace quillory {

// Links the note to each tag once (a tag met again in the list is skipped).
[[nodiscard]] Status note_tags_link(Connection& conn, std::string_view note_id, std::span<const Tag> tags);

// Removes every tag link of the note.
[[nodiscard]] Status note_tags_unlink_all(Connection& conn, std::string_view note_id);

}  // namespace quillory
