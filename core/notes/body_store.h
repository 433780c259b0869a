// Writing a note's body row, and what follows a body change: the note's hints
// (and, for a detected kind, its kind) follow the new text.
//
// Bodies never reach the table unprepared: store_body_write prepares the
// editor's html first (prepared_body.h). Bodies run on the caller's
// connection inside the caller's write transaction.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/prepared_body.h"

namespace quillory {

// Inserts or replaces the body row (a replaced row keeps its Claude-visible
// text but marks it out of date) and links the stored pictures it refers to.
[[nodiscard]] Status store_body_upsert(Connection& conn, std::string_view note_id, const PreparedBody& body);

// body_prepare, then store_body_upsert; answers the prepared body.
[[nodiscard]] Result<PreparedBody> store_body_write(Connection& conn, std::string_view note_id,
                                                    std::string_view html, BodyPrepareOptions options = {});

// Runs detection on the new body: a note whose kind the user chose keeps it
// and gets new hints; a detected one may get a new kind. `not_found` when the
// note does not exist.
[[nodiscard]] Status store_note_after_body_change(Connection& conn, std::string_view note_id,
                                                  const PreparedBody& body);

}  // namespace quillory
