// A note's tags: replacing them by a list of names (tags are found by name,
// ASCII case ignored, or made). Linking a note to tags already in hand is
// note_tags_link (core/store/tags/note_tag_links.h).
//
// store_note_set_tags is a body that stamps the note and leaves a change-log
// row; note_set_tags_accessor runs it in a write transaction of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/note_record.h"
#include "core/store/records/tag_record.h"
#include "core/store/store.h"

namespace quillory {

// Replaces the note's tags by exactly the named ones; names are trimmed and
// empty ones dropped. `not_found` before anything is written when the note
// does not exist. Answers the note as stored.
[[nodiscard]] Result<Note> store_note_set_tags(Connection& conn, std::string_view device_id,
                                               std::string_view note_id, std::span<const std::string> names);

[[nodiscard]] Result<Note> note_set_tags_accessor(const Store& store, std::string_view note_id,
                                                  std::span<const std::string> names);

}  // namespace quillory
