// Creating a note: the one way a note enters the store. Checks the stack,
// prepares the body, lets detection choose the kind unless the caller did,
// writes the note row, the body, the tags of its #hashtags on request and a
// whole-note change-log row, stores the Claude-visible text and answers the
// note as stored.
//
// A body: it runs inside the caller's write transaction, so a failure at any
// step leaves nothing once the caller rolls back.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/note_inputs.h"
#include "core/store/records/note_record.h"
#include "core/store/records/tag_record.h"
#include "core/time/time.h"

namespace quillory {

// Turns tag names into tags inside the transaction; `created_at` is the
// creation time of any tag it has to make.
using TagResolver =
    std::function<Result<std::vector<Tag>>(Connection& conn, std::span<const std::string> names, Timestamp created_at)>;

// The resolver of every ordinary caller: find by name (ASCII case ignored) or make.
[[nodiscard]] TagResolver tag_resolver_ensure_by_name();

// `invalid_input` "a note needs a body" for a body that is only white space
// (nothing written, the clock untouched); `not_found` for an unknown stack;
// `body_too_large` from preparing the body.
[[nodiscard]] Result<Note> store_note_insert(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                             const NewNote& note, const TagResolver& resolve_tags);

}  // namespace quillory
