// The rows of Claude's suggestions: at most one edit and one tags suggestion
// per note, each with a fresh id every time it is stored or replaced, and its
// payload as JSON text (core/claude/claude_records.h reads and checks it).
//
// Bodies: the caller's connection, inside the caller's write transaction for
// every write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

enum class ClaudeSuggestionKind : std::uint8_t { edit, tags };

[[nodiscard]] std::string_view claude_suggestion_kind_word(ClaudeSuggestionKind kind);

// One stored row; `kind` is the stored word ("edit", "tags", or anything a
// damaged row holds).
struct ClaudeSuggestionRow {
  std::string id;
  std::string note_id;
  std::string kind;
  std::string payload;
  Timestamp created_at{};
};

// Stores the note's suggestion of that kind, replacing an older one; the row
// takes a new id and the time now (whole milliseconds). Answers the id.
[[nodiscard]] Result<std::string> claude_suggestion_upsert(Connection& conn, std::string_view note_id,
                                                           ClaudeSuggestionKind kind, std::string_view payload);
// Deletes the note's suggestion of that kind, whether or not there is one.
[[nodiscard]] Status claude_suggestion_delete_for_note(Connection& conn, std::string_view note_id,
                                                       ClaudeSuggestionKind kind);
// Deletes the row of that id and kind; `suggestion_changed` when there is none.
[[nodiscard]] Status claude_suggestion_delete(Connection& conn, std::string_view id, ClaudeSuggestionKind kind);
// Deletes the row of that id whatever its kind; answers the rows deleted.
[[nodiscard]] Result<std::int64_t> claude_suggestion_remove(Connection& conn, std::string_view id);
// The row of that id and kind, or none.
[[nodiscard]] Result<std::optional<ClaudeSuggestionRow>> claude_suggestion_load(Connection& conn, std::string_view id,
                                                                                ClaudeSuggestionKind kind);
// The note's rows, ordered by kind (an edit before tags).
[[nodiscard]] Result<std::vector<ClaudeSuggestionRow>> claude_suggestion_rows(Connection& conn,
                                                                              std::string_view note_id);
// Rewrites the payload of a row, keeping its id.
[[nodiscard]] Status claude_suggestion_set_payload(Connection& conn, std::string_view id, std::string_view payload);
// Puts an edit suggestion back under its old id unless the note has an edit
// suggestion again (or the id is taken); answers whether it went in.
[[nodiscard]] Result<bool> claude_suggestion_put_back_edit(Connection& conn, std::string_view id,
                                                           std::string_view note_id, std::string_view payload);

}  // namespace quillory
