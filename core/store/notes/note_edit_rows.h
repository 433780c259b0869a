// The note row as an edit reads and writes it: where the edit starts from
// (kind source, due time, body stamp), the due time, repeat and ticking, and
// what a conflict copy takes from the edited note. The rules of an edit are
// core/notes/note_update.h. Bodies: the caller's connection inside the
// caller's write transaction; `not_found` where a read names no note.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// What an edit checks before it writes.
struct NoteEditState {
  KindSource kind_source = KindSource::detected;
  std::optional<Timestamp> due_at;
  std::optional<Stamp> body_stamp;
};
[[nodiscard]] Result<NoteEditState> note_edit_state_read(Connection& conn, std::string_view note_id);

// The due time and the stored repeat text, both read leniently (an unreadable
// value is none).
struct NoteDueRepeat {
  std::optional<Timestamp> due;
  std::optional<std::string> repeat;
};
[[nodiscard]] Result<NoteDueRepeat> note_due_repeat_read(Connection& conn, std::string_view note_id);

// The stack and paper colour of a note.
struct NoteStackColor {
  std::string stack_id;
  std::optional<PaperColor> color;
};
[[nodiscard]] Result<NoteStackColor> note_stack_color_read(Connection& conn, std::string_view note_id);

// Sets or clears the due time.
[[nodiscard]] Status note_set_due(Connection& conn, std::string_view note_id, std::optional<Timestamp> due_at);
// Sets or clears the repeat (its JSON text).
[[nodiscard]] Status note_set_repeat(Connection& conn, std::string_view note_id,
                                     const std::optional<std::string>& repeat_json);
// Ticks the note at `checked_at`, or unticks it.
[[nodiscard]] Status note_set_checked(Connection& conn, std::string_view note_id,
                                      std::optional<Timestamp> checked_at);
// Moves the due time on to `due_at` and unticks the note.
[[nodiscard]] Status note_roll_due(Connection& conn, std::string_view note_id, Timestamp due_at);
// Gives `to_id` the origin of `from_id`.
[[nodiscard]] Status note_copy_origin(Connection& conn, std::string_view from_id, std::string_view to_id);

}  // namespace quillory
