#include "core/sync/sync_vault_setting.h"

#include "core/store/settings_table.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kKey = "sync_vault";

constexpr std::string_view kNoteInSyncedStack =
    "SELECT EXISTS(SELECT 1 FROM notes n JOIN stacks s ON s.id = n.stack_id WHERE n.id = ?1 AND s.sync <> 'off')";

}  // namespace

Result<bool> sync_vault_enabled(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kKey));
  // Only the boolean itself turns sealed notes on: a string "true" or a 1
  // left by hand must not start sending them to a drive.
  return value && value->is_boolean() && value->get<bool>();
}

Result<bool> sync_sealed_note_syncs(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto enabled, sync_vault_enabled(conn));
  if (!enabled) return false;
  return core_result(query_row(conn, kNoteInSyncedStack, {note_id}, rows::bool0));
}

}  // namespace quillory
