#include "core/sync/sync_vault_setting.h"

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"

namespace quillory {

namespace {

constexpr std::string_view kSyncVaultKey = "sync_vault";

constexpr std::string_view kNoteInSyncedStack =
    "SELECT EXISTS(SELECT 1 FROM notes n JOIN stacks s ON s.id = n.stack_id WHERE n.id = ?1 AND s.sync <> 'off')";

constexpr std::string_view kSealedInSyncedStacks =
    "SELECT n.id FROM notes n JOIN vault_entries v ON v.note_id = n.id JOIN stacks s ON s.id = n.stack_id "
    "WHERE s.sync <> 'off' ORDER BY n.id";

}  // namespace

Result<bool> sync_vault_enabled(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kSyncVaultKey));
  // Only the boolean itself turns sealed notes on: a string "true" or a 1
  // left by hand must not start sending them to a drive.
  return value && value->is_boolean() && value->get<bool>();
}

Result<bool> sync_sealed_note_syncs(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto enabled, sync_vault_enabled(conn));
  if (!enabled) return false;
  return core_result(query_row(conn, kNoteInSyncedStack, {note_id}, rows::bool0));
}

Result<bool> sync_set_vault_setting(const Store& store, bool on) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(auto in_force, sync_vault_enabled(conn));
    if (in_force == on) return on;
    QUILLORY_TRY(settings_put_json(conn, kSyncVaultKey, on ? "true" : "false"));
    QUILLORY_TRY_ASSIGN(auto sealed, core_result(query_rows(conn, kSealedInSyncedStacks, {}, rows::text0)));
    for (const auto& note_id : sealed) {
      QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
      QUILLORY_TRY(change_log_record_note(conn, store.device_id(), note_id, change_fields::body, stamp,
                                          NoteStamping::modified_only));
    }
    return on;
  });
}

}  // namespace quillory
