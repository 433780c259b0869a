// Keeping a note's Claude-visible text in step with its body: after a write
// of a body or a kind, the text is made again and stored with the current
// mask version, so the Claude full-text index follows.
//
// A body: the caller's connection inside the caller's write transaction.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/prepared_body.h"

namespace quillory {

// `prepared`, when given, is the body the caller has just written; its
// Claude-visible text is reused when its html is the stored html. A note
// without a body row is left alone.
[[nodiscard]] Status claude_text_refresh_note(Connection& conn, std::string_view note_id,
                                              const PreparedBody* prepared = nullptr);

}  // namespace quillory
