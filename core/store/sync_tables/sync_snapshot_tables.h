// The sync tables a restore carries over: which tables and columns the
// snapshot of this PC's sync state reads, and how the sync tables among them
// are written back.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/sql_value.h"

namespace quillory {

// A sync table and the columns a snapshot carries, in order.
struct SyncTableColumns {
  std::string_view table;
  std::string_view columns;  // comma-separated
};

inline constexpr SyncTableColumns kSyncSnapshotTables[] = {
    {"sync_stack",
     "stack_id, provider, remote_folder, head_seq, head_etag, cursors, last_pull_at, own_etags, blobs_listed_at, "
     "recover, own_hashes"},
    {"sync_note", "stack_id, note_id, base, local_hash, file_ref"},
    {"sync_blob", "stack_id, sha256, take_off"},
    {"shared_tombstones", "kind, key, stamp"},
    {"sync_expected", "sha256, since, tried_at, refused_at"},
};

[[nodiscard]] std::size_t sync_table_column_count(const SyncTableColumns& t);

using SqlRow = std::vector<SqlValue>;

// Replaces every row of `t`, one of this module's tables (sync_stack,
// sync_note, sync_blob, sync_expected), with `rows`, values as stored in the
// order of `t.columns`. A sync_stack row of a stack that is gone, or a
// sync_blob row of a stack that is gone or does not sync, is left out. A row of
// the wrong width fails its binding; `internal` for any other table. Inside
// the caller's write transaction, whose rollback undoes a failure.
[[nodiscard]] Status sync_snapshot_table_replace(Connection& conn, const SyncTableColumns& t,
                                                 const std::vector<SqlRow>& rows);

}  // namespace quillory
