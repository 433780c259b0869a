/*
 * Single-statement writes to the notes table that find their rows by id or by tag. An id that
 * matches nothing is not an error here: the writers that count answer 0, and the one that returns
 * the stack answers a missing row, so the caller has to look at the result.
 */
#include "core/store/notes/note_state_rows.h"

#include <utility>

#include "core/store/sql_lists.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

Result<std::int64_t> note_set_pinned_at(Connection& conn, std::string_view note_id, double sort) {
  return exec_changes(conn, "UPDATE notes SET pinned = 1, sort = ?1 WHERE id = ?2", {sort, note_id});
}

Result<std::int64_t> note_set_pinned(Connection& conn, std::string_view note_id, bool pinned) {
  return exec_changes(conn, "UPDATE notes SET pinned = ?1 WHERE id = ?2", {pinned, note_id});
}

SqlResult<std::string> note_set_show_more(Connection& conn, std::string_view note_id, bool show_more,
                                          Timestamp touched_at) {
  return query_row_text(conn, "UPDATE notes SET show_more = ?1, touched_at = ?2 WHERE id = ?3 RETURNING stack_id",
                        {show_more, touched_at, note_id});
}

Result<std::int64_t> note_set_touched(Connection& conn, std::string_view note_id, Timestamp touched_at) {
  return exec_changes(conn, "UPDATE notes SET touched_at = ?1 WHERE id = ?2", {touched_at, note_id});
}

// The rank goes to 0 even when the note is already in that stack, unlike note_row_update_synced,
// which keeps it then.
Result<std::int64_t> note_set_stack(Connection& conn, std::string_view note_id, std::string_view stack_id) {
  return exec_changes(conn, "UPDATE notes SET stack_id = ?1, manual_rank = 0 WHERE id = ?2", {stack_id, note_id});
}

Result<std::vector<NoteInStack>> notes_with_tags_set_modified(Connection& conn, std::span<const std::string> tag_ids,
                                                              Timestamp modified_at) {
  // A note carrying two of the tags is still updated and returned once, since IN only tests
  // membership.
  const std::string sql =
      "UPDATE notes SET modified_at = ?1 WHERE id IN (SELECT note_id FROM note_tags WHERE tag_id IN (" +
      sql_placeholders(tag_ids.size()) + ")) RETURNING id, stack_id";
  // The time comes first because it is ?1; two tags make three bound values.
  std::vector<SqlValue> params{time_format_stamp(modified_at)};
  params.insert(params.end(), tag_ids.begin(), tag_ids.end());
  return core_result(query_rows(conn, sql, params, [](const Row& r) -> SqlResult<NoteInStack> {
    QUILLORY_TRY_ASSIGN(auto id, r.text(0));
    QUILLORY_TRY_ASSIGN(auto stack, r.text(1));
    return NoteInStack{std::move(id), std::move(stack)};
  }));
}

}  // namespace quillory
