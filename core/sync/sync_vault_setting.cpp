/*
 * Decides whether sealed notes sync by combining a stored setting with the sync mode of the note's
 * stack, and has notes sent again when that setting changes. The read functions work on the
 * caller's connection, while sync_set_vault_setting opens its own write transaction. In it the
 * setting is compared, stored, and followed by a touch of each sealed note this device may send. A
 * touch takes a new clock stamp and records a change of all fields under it.
 */
#include "core/sync/sync_vault_setting.h"

#include <string>
#include <utility>

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"

namespace quillory {

namespace {

constexpr std::string_view kSyncVaultKey = "sync_vault";

// EXISTS yields one row in any case, so a missing note gives 0 rather than an empty result that
// would need its own handling.
constexpr std::string_view kNoteInSyncedStack =
    "SELECT EXISTS(SELECT 1 FROM notes n JOIN stacks s ON s.id = n.stack_id WHERE n.id = ?1 AND s.sync <> 'off')";

// The join on vault_entries is what limits the result to sealed notes.
constexpr std::string_view kSealedInSyncedStacks =
    "SELECT n.id, n.body_stamp FROM notes n JOIN vault_entries v ON v.note_id = n.id JOIN stacks s ON s.id = n.stack_id "
    "WHERE s.sync <> 'off'";

struct SealedRow {
  std::string note_id;
  std::optional<Stamp> body_stamp;
};

SqlResult<SealedRow> sealed_row(const Row& r) {
  QUILLORY_TRY_ASSIGN(auto id, r.text(0));
  QUILLORY_TRY_ASSIGN(auto stamp, row_get_opt_stamp(r, 1));
  return SealedRow{std::move(id), std::move(stamp)};
}

// The touch itself, for a note known to lie in a synced stack.
Status touch_synced_note(Connection& conn, std::string_view device_id, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  return change_log_record_note(conn, device_id, note_id, change_fields::all, stamp, NoteStamping::modified_only);
}

}  // namespace

Result<bool> sync_vault_enabled(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kSyncVaultKey));
  // Only the boolean itself turns sealed notes on: a string "true" or a 1
  // left by hand must not start sending them to a drive.
  return value && value->is_boolean() && value->get<bool>();
}

Result<bool> sync_note_in_synced_stack(Connection& conn, std::string_view note_id) {
  return core_result(query_row(conn, kNoteInSyncedStack, {note_id}, rows::bool0));
}

Result<bool> sync_sealed_note_syncs(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto enabled, sync_vault_enabled(conn));
  // Leaving here saves the second query while the setting is off.
  if (!enabled) return false;
  return sync_note_in_synced_stack(conn, note_id);
}

bool sync_vault_body_is_own(const std::optional<Stamp>& body_stamp, std::string_view device_id) {
  // A missing stamp counts as own, since no other device has claimed the body.
  return !body_stamp || body_stamp->device == device_id;
}

Status sync_vault_note_touch(Connection& conn, std::string_view device_id, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto synced, sync_note_in_synced_stack(conn, note_id));
  if (!synced) return {};
  return touch_synced_note(conn, device_id, note_id);
}

Result<bool> sync_set_vault_setting(const Store& store, bool on) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    // Read in the same transaction as the write below, so the comparison and the change see the
    // same state.
    QUILLORY_TRY_ASSIGN(auto in_force, sync_vault_enabled(conn));
    // A missing or damaged value reads as off, so turning the setting off then leaves the stored
    // row as it is and touches no note.
    if (in_force == on) return on;
    QUILLORY_TRY(settings_put_json(conn, kSyncVaultKey, on ? "true" : "false"));
    // The rows are gathered before the loop starts, since each touch writes to notes that this
    // query reads.
    QUILLORY_TRY_ASSIGN(auto sealed, core_result(query_rows(conn, kSealedInSyncedStacks, {}, sealed_row)));
    // Every row lies in a synced stack already: the query joined on it.
    for (const SealedRow& row : sealed) {
      if (!sync_vault_body_is_own(row.body_stamp, store.device_id())) continue;
      // The first touch that fails ends the loop, and its error becomes the result of the whole
      // transaction body.
      QUILLORY_TRY(touch_synced_note(conn, store.device_id(), row.note_id));
    }
    return on;
  });
}

}  // namespace quillory
