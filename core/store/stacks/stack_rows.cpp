/*
 * Loads rows of the stacks table as Stack values, singly, as a list or with note counts. The
 * statements that load whole stacks select kStackColumns, and stack_from_row reads them by
 * position, so the column list and the reader have to change together. The Store overloads only
 * wrap the Connection ones in store_read; code that already has a connection, such as a write
 * transaction, calls the latter directly.
 */
#include "core/store/stacks/stack_rows.h"

#include "core/store/enum_columns.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/themes/ids/theme_ids.h"

namespace quillory {

namespace {

// The text is put together on the first call and kept. Stacks with equal sort fall back to id, so
// the tab order is the same on every read.
const std::string& list_active_sql() {
  static const std::string sql =
      "SELECT " + std::string(kStackColumns) + " FROM stacks WHERE archived_at IS NULL ORDER BY sort, id";
  return sql;
}
const std::string& list_all_sql() {
  static const std::string sql = "SELECT " + std::string(kStackColumns) + " FROM stacks ORDER BY sort, id";
  return sql;
}
const std::string& get_sql() {
  static const std::string sql = "SELECT " + std::string(kStackColumns) + " FROM stacks WHERE id = ?1";
  return sql;
}

// The column list with each column qualified by the stacks alias.
std::string prefixed_columns() {
  // Turns "id, name" into "s.id, s.name". The columns must be parted by exactly a comma and one
  // space, as that is what the search looks for.
  std::string out;
  std::string_view rest = kStackColumns;
  while (!rest.empty()) {
    const auto comma = rest.find(", ");
    if (!out.empty()) out += ", ";
    out += "s.";
    out += rest.substr(0, comma);
    // After the last column `comma` is npos, and adding 2 to it would wrap round to 1, so the end
    // is handled apart.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
  }
  return out;
}

// The conditions on the notes stand in the join and not in WHERE, so a stack without live notes
// keeps its row, and COUNT(n.id) passes over the NULL id and gives 0. INDEXED BY makes the
// statement fail if idx_notes_stream is missing or cannot be used, so a change to that index must
// be matched here.
std::string counts_sql(bool include_archived) {
  return "SELECT " + prefixed_columns() +
         ", COUNT(n.id) - " QUILLORY_PENDING_IN_STACK("s.id") " FROM stacks s LEFT JOIN notes n INDEXED BY idx_notes_stream ON n.stack_id = s.id AND "
         "n.deleted_at IS NULL AND n.archived_at IS NULL " +
         (include_archived ? std::string() : std::string("WHERE s.archived_at IS NULL ")) +
         "GROUP BY s.id ORDER BY s.sort, s.id";
}

// Reads one column into `out`; answers false (with the error kept) on failure.
template <class T>
bool take(SqlResult<T> r, T& out, std::optional<SqliteError>& err) {
  if (!r) {
    err = std::move(r.error());
    return false;
  }
  out = std::move(*r);
  return true;
}

}  // namespace

// Maps a stored theme id to the one in use: "liquidglass" becomes "glassy", "polaroid" becomes
// "snapshot", and an id that is neither core nor well formed becomes none. It works on the value
// read and leaves the stored column alone.
std::optional<std::string> stack_theme_normalize(std::optional<std::string> theme) {
  if (!theme) return std::nullopt;
  // Core ids are answered before the format check, so they do not depend on passing it.
  if (theme_is_core(*theme)) return theme;
  if (!theme_id_is_valid(*theme)) return std::nullopt;
  if (*theme == "liquidglass") return std::string("glassy");
  if (*theme == "polaroid") return std::string("snapshot");
  return theme;
}

SqlResult<Stack> stack_from_row(const Row& row) {
  Stack s;
  std::optional<SqliteError> err;
  std::optional<std::string> theme;
  std::optional<std::string> filters;
  std::int64_t claude = 0;
  // The && chain stops at the first column that fails, so `err` holds that column's error and is
  // set whenever `ok` is false. The numbers are positions in kStackColumns.
  const bool ok = take(row.text(0), s.id, err) && take(row.text(1), s.name, err) &&
                  take(column_opt_paper_color(row, 2), s.color, err) && take(row.number(3), s.sort, err) &&
                  take(row.opt_text(4), theme, err) && take(column_stack_view(row, 5), s.view, err) &&
                  take(column_stack_sync(row, 6), s.sync, err) && take(row.lenient_text(7), filters, err) &&
                  take(row.opt_stamp(8), s.archived_at, err) && take(row.stamp(9), s.created_at, err) &&
                  take(row.stamp(10), s.modified_at, err) && take(row.i64(11), claude, err);
  if (!ok) return sql_fail(std::move(*err));
  s.theme = stack_theme_normalize(std::move(theme));
  // A missing filters text is handed on as an empty one, so it does not fail the row.
  s.filters = stack_filters_from_text(filters ? std::string_view(*filters) : std::string_view());
  // Only a stored 1 means true; 0 or a stray 2 reads as false.
  s.claude = claude == 1;
  return s;
}

Result<std::vector<Stack>> store_stack_list(Connection& conn, bool include_archived) {
  return core_result(query_rows(conn, include_archived ? list_all_sql() : list_active_sql(), {}, stack_from_row));
}

Result<std::vector<Stack>> store_stack_list(const Store& store, bool include_archived) {
  return store_read(store, [&](Connection& c) { return store_stack_list(c, include_archived); });
}

Result<std::vector<StackWithCount>> stacks_list_with_counts(Connection& conn, bool include_archived) {
  return core_result(
      query_rows(conn, counts_sql(include_archived), {}, [](const Row& row) -> SqlResult<StackWithCount> {
        QUILLORY_TRY_ASSIGN(auto stack, stack_from_row(row));
        // The count follows the stack's twelve columns, 0 to 11, so a column added to
        // kStackColumns moves this index too.
        QUILLORY_TRY_ASSIGN(auto count, row.count_u32(12));
        return StackWithCount{std::move(stack), count};
      }));
}

Result<std::vector<StackWithCount>> stacks_list_with_counts(const Store& store, bool include_archived) {
  return store_read(store, [&](Connection& c) { return stacks_list_with_counts(c, include_archived); });
}

Result<Stack> store_stack_get(Connection& conn, std::string_view id) {
  return error_if_no_row(query_row(conn, get_sql(), {id}, stack_from_row), CoreError::not_found());
}

Result<Stack> store_stack_get(const Store& store, std::string_view id) {
  return store_read(store, [&](Connection& c) { return store_stack_get(c, id); });
}

Result<bool> store_stack_exists(Connection& conn, std::string_view id) {
  // EXISTS yields one row whether or not the stack is there, so a missing id is a plain false.
  // Archived stacks count as existing.
  return core_result(query_row_exists_by_text(conn, "SELECT EXISTS(SELECT 1 FROM stacks WHERE id = ?1)", id));
}

Result<std::optional<StackSync>> store_stack_sync(Connection& conn, std::string_view id) {
  return absent_if_no_row(query_row(conn, "SELECT sync FROM stacks WHERE id = ?1", {id},
                                    [](const Row& r) { return column_stack_sync(r, 0); }));
}

}  // namespace quillory
