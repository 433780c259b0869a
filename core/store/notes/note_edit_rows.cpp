/*
 * Reads the parts of a note's row that an edit starts from and writes single changes back. Each
 * read maps one row by column position and turns a missing note into not_found. Each write is one
 * UPDATE by id that does not report whether a row matched, so an edit learns from a read that the
 * note exists. Times are written as stamp text.
 */
#include "core/store/notes/note_edit_rows.h"

#include <utility>

#include "core/store/clock.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// The column order is fixed by edit_state_from_row, which reads them by index 0, 1 and 2; change
// both together.
constexpr std::string_view kCurrent = "SELECT kind_source, due_at, body_stamp FROM notes WHERE id = ?1";
constexpr std::string_view kDueAndRepeat = "SELECT due_at, repeat FROM notes WHERE id = ?1";
constexpr std::string_view kStackAndColor = "SELECT stack_id, color FROM notes WHERE id = ?1";
constexpr std::string_view kSetDue = "UPDATE notes SET due_at = ?1 WHERE id = ?2";
constexpr std::string_view kSetRepeat = "UPDATE notes SET repeat = ?1 WHERE id = ?2";
constexpr std::string_view kSetChecked = "UPDATE notes SET checked_at = ?1 WHERE id = ?2";
// Both columns change in one statement, so the note cannot end up with the new due time while
// still ticked for the old one.
constexpr std::string_view kRollDue = "UPDATE notes SET due_at = ?1, checked_at = NULL WHERE id = ?2";
// If ?1 names no note, the subquery gives NULL, and that is what the update tries to store as the
// origin.
constexpr std::string_view kCopyOrigin =
    "UPDATE notes SET origin = (SELECT origin FROM notes WHERE id = ?1) WHERE id = ?2";

// None stays none and reaches the column as NULL, which is how a due time is cleared and a note
// unticked.
std::optional<std::string> edit_stamp_text(const std::optional<Timestamp>& t) {
  if (!t) return std::nullopt;
  return time_format_stamp(*t);
}

// A column that cannot be read ends the mapping with its error, so no half-filled state reaches
// the caller.
SqlResult<NoteEditState> edit_state_from_row(const Row& r) {
  NoteEditState c;
  QUILLORY_TRY_ASSIGN(auto source, column_kind_source(r, 0));
  c.kind_source = source;
  QUILLORY_TRY_ASSIGN(auto due, r.opt_stamp(1));
  c.due_at = due;
  QUILLORY_TRY_ASSIGN(auto stamp, row_get_opt_stamp(r, 2));
  c.body_stamp = std::move(stamp);
  return c;
}

}  // namespace

Result<NoteEditState> note_edit_state_read(Connection& conn, std::string_view note_id) {
  return error_if_no_row(query_row(conn, kCurrent, {note_id}, edit_state_from_row), CoreError::not_found());
}

Result<NoteDueRepeat> note_due_repeat_read(Connection& conn, std::string_view note_id) {
  return error_if_no_row(query_row(conn, kDueAndRepeat, {note_id},
                                   [](const Row& r) -> SqlResult<NoteDueRepeat> {
                                     // The lenient readers let a note with a damaged due time or
                                     // repeat still be read, where edit_state_from_row uses the
                                     // ordinary ones.
                                     QUILLORY_TRY_ASSIGN(auto due, r.lenient_stamp_text(0));
                                     QUILLORY_TRY_ASSIGN(auto repeat, r.lenient_text(1));
                                     return NoteDueRepeat{due, std::move(repeat)};
                                   }),
                         CoreError::not_found());
}

Result<NoteStackColor> note_stack_color_read(Connection& conn, std::string_view note_id) {
  return error_if_no_row(query_row(conn, kStackAndColor, {note_id},
                                   [](const Row& r) -> SqlResult<NoteStackColor> {
                                     QUILLORY_TRY_ASSIGN(auto stack, r.text(0));
                                     // The colour may be absent, while the stack id is read as
                                     // required text.
                                     QUILLORY_TRY_ASSIGN(auto color, column_opt_paper_color(r, 1));
                                     return NoteStackColor{std::move(stack), color};
                                   }),
                         CoreError::not_found());
}

Status note_set_due(Connection& conn, std::string_view note_id, std::optional<Timestamp> due_at) {
  return exec(conn, kSetDue, {edit_stamp_text(due_at), note_id});
}

// The text is stored as given, with no check that it is valid JSON, so the caller must pass
// well-formed text.
Status note_set_repeat(Connection& conn, std::string_view note_id, const std::optional<std::string>& repeat_json) {
  return exec(conn, kSetRepeat, {repeat_json, note_id});
}

Status note_set_checked(Connection& conn, std::string_view note_id, std::optional<Timestamp> checked_at) {
  return exec(conn, kSetChecked, {edit_stamp_text(checked_at), note_id});
}

// The due time is not optional here: rolling always sets a new one, and clearing it is left to
// note_set_due.
Status note_roll_due(Connection& conn, std::string_view note_id, Timestamp due_at) {
  return exec(conn, kRollDue, {time_format_stamp(due_at), note_id});
}

Status note_copy_origin(Connection& conn, std::string_view from_id, std::string_view to_id) {
  return exec(conn, kCopyOrigin, {from_id, to_id});
}

}  // namespace quillory
