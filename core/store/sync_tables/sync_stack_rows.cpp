/*
 * Writes the rows of sync_stack, each function sending one SQL statement through exec with its
 * values bound as parameters. A full put upserts by stack_id, while the other statements change a
 * few columns or delete rows. They share the recover column: a put stores whatever the caller
 * gives, whereas the two rejoin requests keep a stored catch_up.
 */
#include "core/store/sync_tables/sync_stack_rows.h"

#include "core/store/query.h"

namespace quillory {

namespace {

// blobs_listed_at stands in neither the insert list nor the SET list, which is what lets an
// overwrite keep it. A further column has to be added to the column list, the placeholders, the
// SET list and the values bound in sync_stack_row_put.
constexpr std::string_view kPutStack =
    "INSERT INTO sync_stack (stack_id, provider, remote_folder, head_seq, head_etag, cursors, "
    "last_pull_at, own_etags, recover, own_hashes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
    "ON CONFLICT(stack_id) DO UPDATE SET provider = excluded.provider, remote_folder = "
    "excluded.remote_folder, head_seq = excluded.head_seq, head_etag = excluded.head_etag, cursors = "
    "excluded.cursors, last_pull_at = excluded.last_pull_at, own_etags = excluded.own_etags, recover = "
    "excluded.recover, own_hashes = excluded.own_hashes";

}  // namespace

Status sync_stack_row_put(Connection& conn, std::string_view stack_id, const SyncStackRow& row) {
  return exec(conn, kPutStack,
              {stack_id, row.provider, row.remote_folder, row.head_seq, row.head_etag, row.cursors, row.last_pull_at,
               row.own_etags, row.recover, row.own_hashes});
}

Status sync_stack_blobs_listed_at_set(Connection& conn, std::string_view stack_id, Timestamp at) {
  return exec(conn, "UPDATE sync_stack SET blobs_listed_at = ?2 WHERE stack_id = ?1", {stack_id, at});
}

Status sync_stacks_blobs_listed_at_clear(Connection& conn) {
  return exec(conn, "UPDATE sync_stack SET blobs_listed_at = NULL", {});
}

Status sync_stack_row_rejoin(Connection& conn, std::string_view stack_id) {
  // A NULL recover makes the comparison NULL, which CASE takes as not met, so an idle row becomes
  // rejoin while a row at catch_up stays there.
  return exec(conn,
              "UPDATE sync_stack SET recover = CASE WHEN recover = ?3 THEN recover ELSE ?2 END, "
              "blobs_listed_at = NULL WHERE stack_id = ?1",
              {stack_id, "rejoin", "catch_up"});
}

Status sync_stack_row_delete(Connection& conn, std::string_view stack_id) {
  return exec(conn, "DELETE FROM sync_stack WHERE stack_id = ?1", {stack_id});
}

Status sync_stack_rows_catch_up_all(Connection& conn) {
  return exec(conn, "UPDATE sync_stack SET recover = ?1", {"catch_up"});
}

Status sync_stack_rows_forget_own(Connection& conn) {
  // Unlike sync_stack_row_rejoin, this leaves blobs_listed_at as it is.
  return exec(conn,
              "UPDATE sync_stack SET head_seq = 0, head_etag = NULL, own_etags = '[]', own_hashes = '[]', cursors = "
              "'{}', recover = CASE WHEN recover = ?2 THEN recover ELSE ?1 END",
              {"rejoin", "catch_up"});
}

Status sync_stack_rows_clear(Connection& conn) { return exec(conn, "DELETE FROM sync_stack", {}); }

}  // namespace quillory
