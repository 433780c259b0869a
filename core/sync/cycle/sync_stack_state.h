// Reading and saving a stack's sync_stack row as a SyncStackState.
//
// The read is lenient where the row may have been written by an older
// program or damaged: a remote_folder or head_etag that is no UTF-8 text is
// absent, a head_seq that is not a positive integer reads as 0, a cursors
// text that does not read is no peers, etag and hash lists that do not read
// are empty, a recover value that is no text is no mark and any recover text
// other than "catch_up" is rejoin. Only the provider must read (the table's
// CHECK keeps it). blobs_listed_at is left to its own reads and writes.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/cycle/pass_context.h"

namespace quillory {

// The stack's row; none when it has none. One read under the connection lock.
[[nodiscard]] Result<std::optional<SyncStackState>> store_read_sync_stack_state(const Store& store,
                                                                               std::string_view stack_id);

// Inserts or replaces the row's state columns, in the caller's transaction.
// head_seq is stored clamped to the largest signed 64-bit value.
[[nodiscard]] Status sync_stack_save(Connection& conn, std::string_view stack_id, const SyncStackState& state);

// The same in a write transaction of its own.
[[nodiscard]] Status sync_stack_save(const Store& store, std::string_view stack_id, const SyncStackState& state);

}  // namespace quillory
