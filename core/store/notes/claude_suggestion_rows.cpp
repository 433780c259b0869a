/*
 * Keeps Claude's suggestions as rows addressed in two ways: by note and kind when storing or
 * clearing, and by id when acting on one suggestion already shown. Since replacing a suggestion
 * changes its id, an id held from before the replacement matches nothing, and that is how a stale
 * request is noticed. Reads share one row mapper, and the kind's stored word comes from one
 * function.
 */
#include "core/store/notes/claude_suggestion_rows.h"

#include <chrono>
#include <utility>

#include "core/errors/try.h"
#include "core/ids/ulid.h"
#include "core/store/query.h"

namespace quillory {
namespace {

// The conflict target is the pair (note_id, kind), so a second edit for a note overwrites the
// first in place, id included: after A is replaced by B, looking up A finds no row.
constexpr std::string_view kUpsertSuggestion =
    "INSERT INTO claude_suggestions (id, note_id, kind, payload, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (note_id, kind) DO UPDATE SET id = excluded.id, payload = excluded.payload, "
    "created_at = excluded.created_at";
// Unlike kUpsertSuggestion this gives way: a clash on the id or on (note_id, kind) leaves the
// present row as it is and inserts nothing.
constexpr std::string_view kPutBack =
    "INSERT OR IGNORE INTO claude_suggestions (id, note_id, kind, payload, created_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kDeleteForNote = "DELETE FROM claude_suggestions WHERE note_id = ?1 AND kind = ?2";
constexpr std::string_view kDelete = "DELETE FROM claude_suggestions WHERE id = ?1 AND kind = ?2";
constexpr std::string_view kRemove = "DELETE FROM claude_suggestions WHERE id = ?1";
constexpr std::string_view kLoad =
    "SELECT id, note_id, kind, payload, created_at FROM claude_suggestions WHERE id = ?1 AND kind = ?2";
constexpr std::string_view kRows =
    "SELECT id, note_id, kind, payload, created_at FROM claude_suggestions WHERE note_id = ?1 ORDER BY kind";
constexpr std::string_view kSetPayload = "UPDATE claude_suggestions SET payload = ?1 WHERE id = ?2";

// The kind stays as the stored text and is not checked, so a row with an unknown word can still be
// listed and then removed by id.
SqlResult<ClaudeSuggestionRow> read_row(const Row& r) {
  QUILLORY_TRY_ASSIGN(auto id, r.text(0));
  QUILLORY_TRY_ASSIGN(auto note_id, r.text(1));
  QUILLORY_TRY_ASSIGN(auto kind, r.text(2));
  QUILLORY_TRY_ASSIGN(auto payload, r.text(3));
  // A damaged stamp makes the row no less a row to list or to delete.
  QUILLORY_TRY_ASSIGN(auto created, r.lenient_stamp_text(4));
  return ClaudeSuggestionRow{std::move(id), std::move(note_id), std::move(kind), std::move(payload),
                             created.value_or(Timestamp{})};
}

Timestamp now_whole_ms() { return std::chrono::floor<std::chrono::milliseconds>(time_now_ms()); }

}  // namespace

// These words are stored in the kind column and compared in the queries; changing one would leave
// existing rows unmatched.
std::string_view claude_suggestion_kind_word(ClaudeSuggestionKind kind) {
  return kind == ClaudeSuggestionKind::edit ? "edit" : "tags";
}

Result<std::string> claude_suggestion_upsert(Connection& conn, std::string_view note_id, ClaudeSuggestionKind kind,
                                             std::string_view payload) {
  // One reading of the clock serves both the id and created_at, so the two carry the same
  // millisecond.
  const Timestamp now = now_whole_ms();
  QUILLORY_TRY_ASSIGN(auto id, new_ulid_at(now));
  QUILLORY_TRY(execute(conn, kUpsertSuggestion, {id, note_id, claude_suggestion_kind_word(kind), payload, now}));
  return id;
}

Status claude_suggestion_delete_for_note(Connection& conn, std::string_view note_id, ClaudeSuggestionKind kind) {
  QUILLORY_TRY(execute(conn, kDeleteForNote, {note_id, claude_suggestion_kind_word(kind)}));
  return {};
}

Status claude_suggestion_delete(Connection& conn, std::string_view id, ClaudeSuggestionKind kind) {
  QUILLORY_TRY_ASSIGN(auto n, execute(conn, kDelete, {id, claude_suggestion_kind_word(kind)}));
  // No row deleted means the id is gone, was replaced, or belongs to the other kind; all three
  // answer suggestion_changed.
  if (n == 0) return fail(CoreError::claude(ClaudeErrorKind::suggestion_changed));
  return {};
}

Result<std::int64_t> claude_suggestion_remove(Connection& conn, std::string_view id) {
  return core_result(execute(conn, kRemove, {id}));
}

Result<std::optional<ClaudeSuggestionRow>> claude_suggestion_load(Connection& conn, std::string_view id,
                                                                  ClaudeSuggestionKind kind) {
  return absent_if_no_row(query_row(conn, kLoad, {id, claude_suggestion_kind_word(kind)}, read_row));
}

Result<std::vector<ClaudeSuggestionRow>> claude_suggestion_rows(Connection& conn, std::string_view note_id) {
  return core_result(query_rows(conn, kRows, {note_id}, read_row));
}

// The number of rows changed is not looked at, so an id without a row still answers success.
Status claude_suggestion_set_payload(Connection& conn, std::string_view id, std::string_view payload) {
  QUILLORY_TRY(execute(conn, kSetPayload, {payload, id}));
  return {};
}

// The old id comes back, but created_at is the time of putting back. n is 1 when the row went in
// and 0 when it was ignored.
Result<bool> claude_suggestion_put_back_edit(Connection& conn, std::string_view id, std::string_view note_id,
                                             std::string_view payload) {
  QUILLORY_TRY_ASSIGN(auto n, execute(conn, kPutBack,
                                      {id, note_id, claude_suggestion_kind_word(ClaudeSuggestionKind::edit), payload,
                                       now_whole_ms()}));
  return n > 0;
}

}  // namespace quillory
