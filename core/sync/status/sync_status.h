// Read-only views of the sync bookkeeping, each one read under the store's
// connection lock (no transaction), so every answer is one consistent state:
// what the sync panel shows (last pulls, conflict-tagged notes per synced
// stack, stacks joined from a drive), every stack id (for listing a drive's
// stacks), and the snapshot of this PC's sync state a restore carries over.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/sql_value.h"
#include "core/store/store.h"
#include "core/store/sync_tables/sync_snapshot_tables.h"
#include "core/time/time.h"

namespace quillory {

inline constexpr std::string_view kSyncSnapshotSettings[] = {"device_id", "machine_tag", "sync_vault",
                                                             "sync_attachments", "device_name"};

// This PC's sync state as a restore carries it over.
struct SyncStateSnapshot {
  std::string device;
  std::vector<std::pair<std::string, std::optional<std::string>>> settings;  // key, stored JSON text
  std::vector<std::pair<std::string, std::string>> stack_modes;             // stack id, sync
  std::vector<std::vector<SqlRow>> tables;  // one entry per kSyncSnapshotTables, values as stored
  std::vector<SqlRow> change_rows;          // note_id, stack_id, op, fields, modified_at, device_id
  std::optional<Timestamp> clock;
};

[[nodiscard]] Result<std::map<std::string, Timestamp>> sync_stacks_last_pull_read(const Store& store);
// Live notes tagged "conflict" (any case) per stack that syncs; counts capped at 2^32-1.
[[nodiscard]] Result<std::map<std::string, std::uint32_t>> sync_stacks_tag_counts_read(const Store& store);
[[nodiscard]] Result<std::map<std::string, std::string>> sync_stacks_added_from_read(const Store& store);
// Every stack, archived ones included.
[[nodiscard]] Result<std::set<std::string>> stack_ids_read(const Store& store);
[[nodiscard]] Result<SyncStateSnapshot> sync_pending_summary_read(const Store& store, std::string_view device_id);

}  // namespace quillory
