/*
 * Strips a backup copy of this PC's identity and sync positions, and later writes a snapshot back
 * over the store opened from that copy. The strip works on a bare file in a transaction of its
 * own. The write-back runs in one store transaction whose order matters: the sync tables must be
 * in place before the stacks are marked for catching up and before the sealed notes are compared
 * with what was synced. The device id held in memory changes only after that commit.
 */
#include "core/sync/restore/sync_restore.h"

#include <sqlite3.h>

#include "core/store/change_log/change_log.h"
#include "core/store/change_log/change_log_rows.h"
#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"
#include "core/store/stacks/stack_sync_modes.h"
#include "core/store/sync_tables/sync_held_rows.h"
#include "core/store/sync_tables/sync_note_rows.h"
#include "core/store/sync_tables/sync_snapshot_tables.h"
#include "core/store/sync_tables/sync_stack_rows.h"
#include "core/store/tags/shared_tombstones_restore.h"
#include "core/sync/sync_note_base.h"

namespace quillory {

namespace {

// A backup can lack the sync tables. SQLite fails a statement on a missing table, which would undo
// the whole strip, so a missing table counts as done.
template <class Write>
Status table_exists_then(Connection& c, std::string_view table, Write write) {
  QUILLORY_TRY_ASSIGN(
      auto exists,
      core_result(query_row(c, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)", {table},
                            rows::bool0)));
  if (!exists) return {};
  return write(c);
}

// The shared tombstones are store_tags' table; every other snapshot table is a sync table.
Status write_table(Connection& c, const SyncTableColumns& t, const std::vector<SqlRow>& rows) {
  if (t.table == "shared_tombstones") return shared_tombstones_replace(c, rows);
  return sync_snapshot_table_replace(c, t, rows);
}

// write_table passes the tombstone rows on without their column list, so a change in that table's
// columns has to stop the build here.
static_assert(kSyncSnapshotTables[3].table == "shared_tombstones" &&
              kSyncSnapshotTables[3].columns == kSharedTombstoneColumns);

// Sealed notes of synced stacks whose body this PC stamped after the last
// version the drive has of it: their bodies go out again.
Status queue_unsynced_sealed(Connection& c, const std::string& device) {
  struct Sealed {
    std::string note, stack;
    std::optional<Stamp> stamp;
  };
  // The join with sync_stack limits this to stacks that have a sync row, so those rows must be
  // written back before this runs.
  QUILLORY_TRY_ASSIGN(
      auto rows, core_result(query_rows(
                     c,
                     "SELECT n.id, n.stack_id, n.body_stamp FROM notes n JOIN vault_entries v ON v.note_id = n.id JOIN "
                     "sync_stack ss "
                     "ON ss.stack_id = n.stack_id",
                     {}, [](const Row& r) -> SqlResult<Sealed> {
                       QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                       QUILLORY_TRY_ASSIGN(auto stack, r.text(1));
                       QUILLORY_TRY_ASSIGN(auto stamp, r.lenient_text(2));
                       return Sealed{std::move(id), std::move(stack), stamp ? stamp_from_json(*stamp) : std::nullopt};
                     })));
  for (const auto& s : rows) {
    if (!s.stamp || s.stamp->device != device) continue;
    QUILLORY_TRY_ASSIGN(auto base, sync_note_base_read(c, s.note));
    if (base) {
      // The base's version vector holds the latest time synced for each device. If it has 5 for
      // this PC, a body stamped 4 or 5 is skipped and one stamped 6 is queued.
      const auto it = base->vv.find(s.stamp->device);
      if (it != base->vv.end() && it->second >= s.stamp->hlc) continue;
    } else {
      // With no base to compare, a sync_note row for this stack is enough to skip the note. Only a
      // note without one is queued.
      QUILLORY_TRY_ASSIGN(auto known, sync_note_exists(c, s.stack, s.note));
      if (known) continue;
    }
    // The entry carries the body's own device and time, not the present clock, so the body goes
    // out under the version it already has.
    QUILLORY_TRY(change_log_insert(c, s.note, s.stack, ChangeOp::upsert, 1, s.stamp->device, s.stamp->hlc));
  }
  return {};
}

}  // namespace

Status sync_forget_on_restore(const std::filesystem::path& database) {
  QUILLORY_TRY_ASSIGN(
      auto conn, Connection::open(database.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI));
  // SQLite then overwrites deleted content with zeros, so the removed identity does not linger in
  // free pages. It has to be set before the deletes.
  QUILLORY_TRY(conn.execute_batch("PRAGMA secure_delete = ON"));
  QUILLORY_TRY(conn.begin_immediate());
  // The steps sit in a lambda so that an early return from any of them reaches the one rollback
  // below.
  auto body = [&]() -> Status {
    QUILLORY_TRY(settings_remove(conn, "device_id"));
    QUILLORY_TRY(settings_remove(conn, "machine_tag"));
    QUILLORY_TRY(table_exists_then(conn, "sync_stack", sync_stack_rows_clear));
    return table_exists_then(conn, "sync_note", sync_note_file_refs_clear_all);
  }();
  if (!body) {
    (void)conn.rollback();
    return body;
  }
  // A failed commit can leave the transaction open, hence the rollback here as well.
  if (auto s = conn.commit(); !s) {
    (void)conn.rollback();
    return fail(core_error_from_sqlite(std::move(s.error())));
  }
  return {};
}

Status sync_reset_after_restore(Store& store, const SyncStateSnapshot& snap) {
  auto done = store_write(store, [&](Connection& c) -> Status {
    for (const auto& [key, json] : snap.settings) {
      // A setting recorded as absent is removed, or the backup's value would survive the restore.
      QUILLORY_TRY(json ? settings_put_json(c, key, *json) : settings_remove(c, key));
    }
    if (snap.clock) {
      QUILLORY_TRY_ASSIGN(auto restored, clock_load(c));
      // The later time wins: a snapshot at 10 replaces a restored 8 but leaves a restored 12
      // alone.
      if (!restored || *restored < *snap.clock) QUILLORY_TRY(clock_save(c, *snap.clock));
    }
    // All stacks are turned off first, so a stack the snapshot does not know stays off whatever
    // the backup said.
    QUILLORY_TRY(stacks_set_sync_all_off(c));
    for (const auto& [id, sync] : snap.stack_modes) QUILLORY_TRY(stack_set_sync_word(c, id, sync));
    // A table the snapshot has no entry for is replaced with no rows, so the backup's rows do not
    // stay behind.
    for (std::size_t i = 0; i < std::size(kSyncSnapshotTables); ++i) {
      static const std::vector<SqlRow> none;
      QUILLORY_TRY(write_table(c, kSyncSnapshotTables[i], i < snap.tables.size() ? snap.tables[i] : none));
    }
    QUILLORY_TRY(change_log_clear(c));
    for (const auto& row : snap.change_rows) {
      // A marker whose note or stack is not in the backup is dropped here instead of failing the
      // restore.
      QUILLORY_TRY(change_log_append(c, Params(row), ChangeLogAppend::if_note_and_stack_exist));
    }
    QUILLORY_TRY(sync_held_rows_clear(c));
    QUILLORY_TRY(sync_stack_rows_catch_up_all(c));
    return queue_unsynced_sealed(c, snap.device);
  });
  if (!done) return done;
  store.replace_device_id(snap.device);
  return {};
}

}  // namespace quillory
