// The writes of `sync_stack`: one row per stack this PC syncs or has synced,
// with where it syncs to, how far it has read the drive and whether it is
// recovering. The sync code decides the values; these only store them.
//
// Each runs on the caller's connection inside the caller's write transaction.
// Failures are `busy` or `db`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/sql_value.h"
#include "core/time/time.h"

namespace quillory {

// A sync_stack row's stored values as the sync code writes them (the blob
// listing time is kept apart: it is set on its own).
struct SyncStackRow {
  std::string_view provider;  // the stack's sync word
  std::optional<std::string> remote_folder;
  std::int64_t head_seq = 0;
  std::optional<std::string> head_etag;
  std::string cursors;  // JSON object text
  std::optional<Timestamp> last_pull_at;
  std::string own_etags;   // JSON array text
  SqlValue recover;        // NULL, "catch_up" or "rejoin"
  std::string own_hashes;  // JSON array text
};

// Creates or overwrites the stack's row with `row` (blobs_listed_at stays).
[[nodiscard]] Status sync_stack_row_put(Connection& conn, std::string_view stack_id, const SyncStackRow& row);

// Sets when the stack's picture folder was last listed.
[[nodiscard]] Status sync_stack_blobs_listed_at_set(Connection& conn, std::string_view stack_id, Timestamp at);

// Forgets when every stack's picture folder was listed, so each synced stack
// lists its folder again at its next pass.
[[nodiscard]] Status sync_stacks_blobs_listed_at_clear(Connection& conn);

// Asks a kept row to rejoin its drive (unless it is already catching up) and
// to list the picture folder again.
[[nodiscard]] Status sync_stack_row_rejoin(Connection& conn, std::string_view stack_id);

// Drops the stack's row.
[[nodiscard]] Status sync_stack_row_delete(Connection& conn, std::string_view stack_id);

// Asks every row to catch up.
[[nodiscard]] Status sync_stack_rows_catch_up_all(Connection& conn);

// Every row forgets this PC's own head position, own files and reading
// positions and is asked to rejoin (a row catching up keeps that): the PC took
// a new device id.
[[nodiscard]] Status sync_stack_rows_forget_own(Connection& conn);

// Drops every row.
[[nodiscard]] Status sync_stack_rows_clear(Connection& conn);

}  // namespace quillory
