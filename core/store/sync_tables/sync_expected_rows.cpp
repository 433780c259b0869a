/*
 * Tracks each awaited picture as one row keyed by its hash, which further tries update and the
 * deletes remove.
 */
#include "core/store/sync_tables/sync_expected_rows.h"

#include "core/store/query.h"

namespace quillory {

namespace {

// A conflict leaves since alone, so a wait's age runs from its first try; CASE without ELSE gives
// NULL, which clears an earlier refusal.
constexpr std::string_view kNote =
    "INSERT INTO sync_expected (sha256, since, tried_at, refused_at) VALUES (?1, ?2, ?2, CASE WHEN ?3 THEN ?2 END) "
    "ON CONFLICT(sha256) DO UPDATE SET tried_at = excluded.tried_at, refused_at = excluded.refused_at";

}  // namespace

Status sync_expected_row_note(Connection& conn, std::string_view hash, Timestamp now, bool refused) {
  return exec(conn, kNote, {hash, time_format_stamp(now), refused ? 1 : 0});
}

Status sync_expected_row_delete(Connection& conn, std::string_view hash) {
  QUILLORY_TRY(execute(conn, "DELETE FROM sync_expected WHERE sha256 = ?1", {hash}));
  return {};
}

Status sync_expected_rows_delete(Connection& conn, std::string_view ids_json) {
  QUILLORY_TRY(execute(conn, "DELETE FROM sync_expected WHERE sha256 IN (SELECT value FROM json_each(?1))", {ids_json}));
  return {};
}

// The comparison is between texts, so it relies on since having the same time_format_stamp form
// that the note function writes.
Status sync_expected_row_expire(Connection& conn, std::string_view hash, Timestamp cutoff) {
  return exec(conn, "DELETE FROM sync_expected WHERE sha256 = ?1 AND since <= ?2", {hash, time_format_stamp(cutoff)});
}

}  // namespace quillory
