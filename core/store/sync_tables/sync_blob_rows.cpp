/*
 * Keeps a picture's presence and its pending removals in one row, told apart by take_off. Requests
 * to remove insert a row at 1 or raise the count, and a finished removal deletes the row only if
 * the count it worked from still stands. The statements that record presence or apply a folder
 * listing leave rows with a positive count alone, so they cannot cancel a request.
 */
#include "core/store/sync_tables/sync_blob_rows.h"

#include "core/store/kept_query.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// The stack id comes from the table and the ids from the bound array, so the
// request reaches every synced stack in one statement. The length test keeps
// anything that cannot be a picture id out of the table.
constexpr std::string_view kTakeOffInSyncedStacks =
    "INSERT INTO sync_blob (stack_id, sha256, take_off) SELECT s.id, je.value, 1 FROM stacks s, json_each(?1) je "
    "WHERE s.sync <> 'off' AND length(je.value) = 64 "
    "ON CONFLICT(stack_id, sha256) DO UPDATE SET take_off = take_off + 1";

}  // namespace

// The join pairs each stack with each id: two synced stacks and three ids of full length make six
// upserts.
Status sync_blob_take_off_in_synced_stacks(Connection& conn, std::string_view ids_json) {
  QUILLORY_TRY(execute(conn, kTakeOffInSyncedStacks, {ids_json}));
  return {};
}

Status sync_blob_take_off_add(Connection& conn, std::string_view stack_id, std::string_view hash) {
  return exec(conn,
              "INSERT INTO sync_blob (stack_id, sha256, take_off) VALUES (?1, ?2, 1) ON CONFLICT(stack_id, sha256) "
              "DO UPDATE SET take_off = take_off + 1",
              {stack_id, hash});
}

Status sync_blob_row_add(Connection& conn, std::string_view stack_id, std::string_view hash) {
  return exec(conn, "INSERT OR IGNORE INTO sync_blob (stack_id, sha256) VALUES (?1, ?2)", {stack_id, hash});
}

Status sync_blob_row_delete(Connection& conn, std::string_view stack_id, std::string_view hash) {
  return exec(conn, "DELETE FROM sync_blob WHERE stack_id = ?1 AND sha256 = ?2", {stack_id, hash});
}

// If a pass read count 2 and another request raises it to 3 meanwhile, the delete matches no row
// and the row stays at 3.
Status sync_blob_row_take_off_done(Connection& conn, std::string_view stack_id, std::string_view hash,
                                   std::int64_t count) {
  return exec(conn, "DELETE FROM sync_blob WHERE stack_id = ?1 AND sha256 = ?2 AND take_off = ?3",
              {stack_id, hash, count});
}

// An empty array drops all the stack's rows at take_off 0, while a JSON null in the array makes
// NOT IN unknown for unlisted names, so those stay.
Status sync_blob_rows_drop_unlisted(Connection& conn, std::string_view stack_id, std::string_view names_json) {
  return exec(conn,
              "DELETE FROM sync_blob WHERE stack_id = ?1 AND take_off = 0 AND sha256 NOT IN (SELECT value "
              "FROM json_each(?2))",
              {stack_id, names_json});
}

Status sync_blob_rows_add_listed(Connection& conn, std::string_view stack_id, std::string_view names_json,
                                 std::string_view gone_json) {
  return exec(conn,
              "INSERT OR IGNORE INTO sync_blob (stack_id, sha256) SELECT ?1, value FROM json_each(?2) WHERE value "
              "NOT IN (SELECT value FROM json_each(?3))",
              {stack_id, names_json, gone_json});
}

Status sync_blob_rows_forget_stack(Connection& conn, std::string_view stack_id) {
  return exec(conn, "DELETE FROM sync_blob WHERE stack_id = ?1", {stack_id});
}

// With no stack syncing the subquery is empty, so NOT IN holds for each row and the table is
// emptied.
Status sync_blob_rows_drop_unsynced(Connection& conn) {
  return kept_exec(conn, "DELETE FROM sync_blob WHERE stack_id NOT IN (SELECT id FROM stacks WHERE sync <> 'off')",
                   {});
}

}  // namespace quillory
