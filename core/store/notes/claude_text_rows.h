// The rows a note's Claude-visible text is made from and kept in: what the
// text of a note is made from (its kind, creation time and body), and the
// stored text with the mask version it was made with.
//
// Making the text happens above the store (core/notes/claude_text_refresh.h).
// Bodies: the caller's connection inside the caller's transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// What a note's Claude-visible text is made from: the html, except for a
// secret, whose text is the mask alone and whose body is not read at all.
struct ClaudeTextSource {
  Kind kind = Kind::note;
  std::string html;
};

// None for a note without a body row.
[[nodiscard]] Result<std::optional<ClaudeTextSource>> claude_text_source_read(Connection& conn,
                                                                                std::string_view note_id);

// Stores the text and the mask version it was made with in the body row.
[[nodiscard]] Status body_set_claude_text(Connection& conn, std::string_view note_id, std::string_view text,
                                          std::int64_t mask);

// A body whose Claude-visible text is missing or was made under another mask
// version, with what it is made from and what the guarded store compares.
struct ClaudeTextPendingRow {
  std::string note_id;
  std::string html;
  std::string plain_text;
  std::optional<std::int64_t> claude_mask;
  Kind kind = Kind::note;
  Timestamp created_at{};
  std::optional<std::string> body_hash;
};

// At most `limit` pending bodies (in whatever order the database gives them),
// stopping before the row that would take the html and plain text read past
// `byte_budget`; the first row is always taken. Run under the connection
// lock, outside any transaction.
[[nodiscard]] Result<std::vector<ClaudeTextPendingRow>> claude_text_pending_read(Connection& conn, std::int64_t mask,
                                                                                 std::int64_t limit,
                                                                                 std::size_t byte_budget);

// Stores `text` with `mask` only when the body and the note's kind are still
// exactly as `row` read them; answers the rows changed (0 or 1).
[[nodiscard]] Result<std::int64_t> body_set_claude_text_if_unchanged(Connection& conn, const ClaudeTextPendingRow& row,
                                                                     std::string_view text, std::int64_t mask);

// Marks a note as made by Claude.
[[nodiscard]] Status note_set_origin_claude(Connection& conn, std::string_view note_id);

}  // namespace quillory
