// The links between notes and tags (the note_tags table) as the note
// operations make and drop them. Bodies: the caller's connection inside the
// caller's write transaction.
//
// Each call holds back the note's full-text row while it writes the links and
// then rebuilds that row once from all of them, so writing n links costs in
// proportion to n, not its square.
#pragma once

#include <span>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/tag_record.h"

namespace quillory {

// Links the note to each tag once (a tag met again in the list is skipped).
[[nodiscard]] Status note_tags_link(Connection& conn, std::string_view note_id, std::span<const Tag> tags);

// Replaces every tag link of the note by links to `tags` (each once).
[[nodiscard]] Status note_tags_relink(Connection& conn, std::string_view note_id, std::span<const Tag> tags);

}  // namespace quillory
