/*
 * Archives, trashes, restores and deletes note rows in bulk, and lists the removed ones. The
 * writes by id go through returning_per_slice, which cuts the ids into slices, runs one statement
 * for each and gathers the (id, stack) pairs from RETURNING, so callers learn which rows were
 * really there. The trash purge selects by deleted_at instead and needs no slices.
 */
#include "core/store/notes/note_removal_rows.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "core/store/sql_lists.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

namespace {


// 600 ids run as three statements of 250, 250 and 100.
constexpr std::size_t kIdsPerStatement = 250;

// Expects id, then stack_id, the order every RETURNING clause here uses.
SqlResult<NoteInStack> note_in_stack(const Row& r) {
  QUILLORY_TRY_ASSIGN(auto id, r.text(0));
  QUILLORY_TRY_ASSIGN(auto stack, r.text(1));
  return NoteInStack{std::move(id), std::move(stack)};
}

// Column names come from this closed list only, never from a caller's text.
std::string_view column_sql(RemovalColumn column) {
  switch (column) {
    case RemovalColumn::archived_at: return "archived_at";
    case RemovalColumn::deleted_at: return "deleted_at";
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // about a column added later.
  return "archived_at";
}

// Runs `sql_of(n)` once per slice of the ids, binding `leading` before the
// slice's ids, and collects the (id, stack) pairs the statements return.
template <class SqlOf>
Result<std::vector<NoteInStack>> returning_per_slice(Connection& conn, std::span<const std::string> ids,
                                                     const std::vector<SqlValue>& leading, SqlOf&& sql_of) {
  std::vector<NoteInStack> pairs;
  // A failing slice stops the run, but the slices before it have already changed their rows;
  // undoing them is left to the caller's transaction.
  QUILLORY_TRY(for_each_chunk(ids, kIdsPerStatement, [&](std::span<const std::string> slice) -> Status {
    // Each slice starts again from the leading values, so ids of an earlier slice are not bound
    // twice.
    std::vector<SqlValue> values = leading;
    values.reserve(leading.size() + slice.size());
    for (const auto& id : slice) values.emplace_back(id);
    QUILLORY_TRY_ASSIGN(auto got, query_rows(conn, sql_of(slice.size()), values, note_in_stack));
    std::move(got.begin(), got.end(), std::back_inserter(pairs));
    return {};
  }));
  return pairs;
}

}  // namespace

Result<std::vector<NoteInStack>> note_rows_set_removed(Connection& conn, std::span<const std::string> note_ids,
                                                       RemovalColumn column, std::optional<Timestamp> value,
                                                       Timestamp modified_at) {
  // SQLite numbers a bare ? one above the highest number so far, so the ids after ?1 and ?2 start
  // at 3. That is why the two leading values must be bound first.
  const std::string head = "UPDATE notes SET " + std::string(column_sql(column)) + " = ?1, modified_at = ?2 WHERE id IN (";
  // A missing value is bound as null, which clears the column.
  const std::vector<SqlValue> leading{value ? SqlValue(*value) : SqlValue(), SqlValue(modified_at)};
  return returning_per_slice(conn, note_ids, leading, [&](std::size_t n) {
    return head + sql_placeholders(n) + ") RETURNING id, stack_id";
  });
}

Result<std::vector<NoteInStack>> note_rows_delete(Connection& conn, std::span<const std::string> note_ids) {
  return returning_per_slice(conn, note_ids, {}, [](std::size_t n) {
    return "DELETE FROM notes WHERE id IN (" + sql_placeholders(n) + ") RETURNING id, stack_id";
  });
}

Result<std::vector<NoteInStack>> note_rows_delete_trashed(Connection& conn, std::optional<Timestamp> trashed_before) {
  // Needs its own statement: comparing deleted_at with a null bound is never true, so the other
  // one would delete nothing.
  if (!trashed_before) {
    return core_result(query_rows(conn, "DELETE FROM notes WHERE deleted_at IS NOT NULL RETURNING id, stack_id", {},
                                  note_in_stack));
  }
  // The bound is exclusive: a note trashed exactly at trashed_before stays.
  return core_result(query_rows(
      conn, "DELETE FROM notes WHERE deleted_at IS NOT NULL AND deleted_at < ?1 RETURNING id, stack_id",
      {*trashed_before}, note_in_stack));
}

Result<RemovedNoteIds> removed_note_ids_read(Connection& conn, bool trashed, std::uint32_t limit) {
  // The count repeats the condition of the id query without its limit: with 40 matching notes and
  // a limit of 10, ids holds 10 and total is 40. A change to one condition must be made in both.
  const std::string_view count_sql =
      trashed ? "SELECT COUNT(*) FROM notes WHERE deleted_at IS NOT NULL"
              : "SELECT COUNT(*) FROM notes WHERE archived_at IS NOT NULL AND deleted_at IS NULL";
  const std::string_view ids_sql =
      trashed ? "SELECT id FROM notes WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, id DESC LIMIT ?1"
              : "SELECT id FROM notes WHERE archived_at IS NOT NULL AND deleted_at IS NULL "
                "ORDER BY archived_at DESC, id DESC LIMIT ?1";
  QUILLORY_TRY_ASSIGN(auto total, query_row_count_u32_no_params(conn, count_sql));
  QUILLORY_TRY_ASSIGN(auto ids, query_rows(conn, ids_sql, {limit}, rows::text0));
  return RemovedNoteIds{std::move(ids), total};
}

}  // namespace quillory
