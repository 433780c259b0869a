// The rows of a note's plain content that go when its body is sealed: the
// body row and the Claude suggestions made from it. Each is a body: it runs on
// the caller's connection inside the caller's write transaction.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Deletes the note's body row, if any.
[[nodiscard]] Status note_body_delete(Connection& conn, std::string_view note_id);

// Deletes every Claude suggestion made for the note.
[[nodiscard]] Status note_claude_suggestions_delete(Connection& conn, std::string_view note_id);

}  // namespace quillory
