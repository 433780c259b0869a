// Single-column statements on one note's row, shared by every module that
// changes a note (the store's own operations and the sync apply). Each is a
// body: it runs on the caller's connection inside the caller's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"

namespace quillory {

// A note a statement changed or deleted, with the stack it was in.
struct NoteInStack {
  std::string id;
  std::string stack_id;
};

// Whether a note row with this id exists (in any state).
[[nodiscard]] Result<bool> store_note_exists(Connection& conn, std::string_view note_id);

// Where the note's kind came from; `not_found` when the note does not exist.
[[nodiscard]] Result<KindSource> note_kind_source(Connection& conn, std::string_view note_id);

// Whether the note's body is sealed in the Vault (it has a vault entry).
[[nodiscard]] Result<bool> note_is_sealed(Connection& conn, std::string_view note_id);

// Sets the kind and where it came from; answers how many rows changed (0 or 1).
[[nodiscard]] Result<std::int64_t> note_set_kind(Connection& conn, std::string_view note_id, Kind kind,
                                                 KindSource source);

// Sets the kind and the hints (their JSON text); the kind source stays.
[[nodiscard]] Status note_set_kind_and_hints(Connection& conn, std::string_view note_id, Kind kind,
                                             std::string_view hints_json);

// Sets the kind detection chose, kind source "detected", and the hints.
[[nodiscard]] Status note_set_detected_kind(Connection& conn, std::string_view note_id, Kind kind,
                                            std::string_view hints_json);

// Sets the hints alone.
[[nodiscard]] Status note_set_hints(Connection& conn, std::string_view note_id, std::string_view hints_json);

// Sets the paper colour (none clears it); answers how many rows changed.
[[nodiscard]] Result<std::int64_t> note_set_color(Connection& conn, std::string_view note_id,
                                                  std::optional<PaperColor> color);

// Deletes the note's row (its body, links and vault entry go by cascade).
[[nodiscard]] Status note_row_delete(Connection& conn, std::string_view note_id);

}  // namespace quillory
