// The rows a note's Claude-visible text is made from and kept in: what the
// text of a note is made from (its kind, creation time and body), and the
// stored text with the mask version it was made with.
//
// Making the text happens above the store (core/notes/claude_text_refresh.h).
// Bodies: the caller's connection inside the caller's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// What a note's Claude-visible text is made from. The plain text is read only
// for a secret, the one kind whose text is made from it; every other kind's
// comes from the html.
struct ClaudeTextSource {
  Kind kind = Kind::note;
  Timestamp created_at{};
  std::string html;
  std::string plain_text;
};

// None for a note without a body row.
[[nodiscard]] Result<std::optional<ClaudeTextSource>> claude_text_source_read(Connection& conn,
                                                                                std::string_view note_id);

// Stores the text and the mask version it was made with in the body row.
[[nodiscard]] Status body_set_claude_text(Connection& conn, std::string_view note_id, std::string_view text,
                                          std::int64_t mask);

}  // namespace quillory
