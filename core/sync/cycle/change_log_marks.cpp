#include "core/sync/cycle/change_log_marks.h"

#include <string>

#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kModifiedAt = "SELECT modified_at FROM notes WHERE id = ?1";
constexpr std::string_view kMark =
    "INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
    "SELECT ?1, ?2, 'upsert', 0, ?3, ?4 WHERE NOT EXISTS "
    "(SELECT 1 FROM change_log WHERE note_id = ?1 AND stack_id = ?2)";

constexpr std::string_view kMarked = "SELECT DISTINCT note_id FROM change_log WHERE stack_id = ?1 AND fields = 0";

}  // namespace

Status change_log_mark_upsert(Connection& conn, std::string_view device_id, std::string_view note_id,
                              std::string_view stack_id) {
  // A missing note stays `db`: a mark for nothing would make the push write a note that is not there.
  auto modified = core_result(query_row(conn, kModifiedAt, {note_id}, [](const Row& r) { return r.stamp(0); }));
  if (!modified) return fail(std::move(modified.error()));
  auto marked = execute(conn, kMark, {note_id, stack_id, *modified, device_id});
  if (!marked) return fail(core_error_from_sqlite(std::move(marked.error())));
  return {};
}

Result<std::set<std::string>> change_log_pending_note_ids(Connection& conn, std::string_view stack_id) {
  auto ids = core_result(query_rows(conn, kMarked, {stack_id}, rows::text0));
  if (!ids) return fail(std::move(ids.error()));
  return std::set<std::string>(std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
}

}  // namespace quillory
