#include "core/sync/cycle/pull_settle.h"

#include <algorithm>

#include "core/store/change_log/change_log_rows.h"
#include "core/store/query.h"
#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/cycle/sync_stack_state.h"
#include "core/sync/stamped.h"
#include "core/sync/sync_note_base.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

namespace {

// A mark stays until some pulled version has seen everything the base holds.
Status drop_covered_marks(Connection& conn, std::string_view stack_id, const NoteVersions& fetched) {
  QUILLORY_TRY_ASSIGN(auto marked, change_log_pending_note_ids(conn, stack_id));
  for (const std::string& id : marked) {
    const auto versions = fetched.find(id);
    if (versions == fetched.end()) continue;
    QUILLORY_TRY_ASSIGN(auto base, sync_note_base_read(conn, id));
    if (!base) continue;
    const VersionVector& held = base->vv;
    if (!std::ranges::any_of(versions->second, [&](const VersionVector& vv) { return version_vector_covers(vv, held); })) {
      continue;
    }
    QUILLORY_TRY(change_log_drop_mark(conn, id, stack_id));
  }
  return {};
}

// Only a record that still describes the file compared is flagged; one a
// push rewrote meanwhile describes a newer file.
Status flag_superseded(Connection& conn, std::string_view stack_id,
                       const std::vector<std::pair<std::string, VersionVector>>& superseded) {
  for (const auto& [id, vv] : superseded) {
    QUILLORY_TRY_ASSIGN(auto own, sync_note_file_ref_get(conn, stack_id, id));
    if (!own || own->vv != vv) continue;
    OwnFile flagged = *own;
    flagged.superseded = true;
    QUILLORY_TRY(sync_note_file_ref_set(conn, stack_id, id, &flagged));
  }
  return {};
}

}  // namespace

Status sync_pull_settle_tx(const Store& store, std::string_view stack_id, const NoteVersions& fetched,
                           const std::vector<std::pair<std::string, VersionVector>>& superseded,
                           const SyncStackState& state) {
  // A pull that fetched nothing and changed no state has nothing to settle:
  // one read spares a write transaction on every quiet pass.
  if (fetched.empty() && superseded.empty()) {
    QUILLORY_TRY_ASSIGN(auto stored, store_read_sync_stack_state(store, stack_id));
    if (stored && *stored == state) return {};
  }
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY(drop_covered_marks(conn, stack_id, fetched));
    QUILLORY_TRY(flag_superseded(conn, stack_id, superseded));
    return sync_stack_save(conn, stack_id, state);
  });
}

}  // namespace quillory
