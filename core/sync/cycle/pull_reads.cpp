/*
 * Two look-ups that a pull makes in the store, each answering for a whole set of notes within one
 * store read and skipping that read when the set is empty.
 */
#include "core/sync/cycle/pull_reads.h"

#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/stamped.h"
#include "core/sync/sync_note_base.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

Result<std::set<std::string>> sync_pending_note_bases(const Store& store, std::string_view stack_id,
                                                      const FetchList& list) {
  std::set<std::string> covered;
  if (list.empty()) return covered;
  return store_read(store, [&](Connection& conn) -> Result<std::set<std::string>> {
    QUILLORY_TRY_ASSIGN(auto marked, change_log_pending_note_ids(conn, stack_id));
    for (const auto& [id, item] : list) {
      // An unlisted note has no version to compare, and a note with a pending local change is
      // never reported as covered, so the device reader fetches both.
      if (!item.listed || marked.contains(id)) continue;
      QUILLORY_TRY_ASSIGN(auto base, sync_note_base_read(conn, id));
      if (base && version_vector_covers(base->vv, item.vv)) covered.insert(id);
    }
    return covered;
  });
}

// Notes without a file reference are left out, and the rest come in id order.
Result<std::vector<std::pair<std::string, OwnFile>>> sync_own_files_of_notes(
    const Store& store, std::string_view stack_id, const std::set<std::string, std::less<>>& note_ids) {
  std::vector<std::pair<std::string, OwnFile>> out;
  if (note_ids.empty()) return out;
  return store_read(store, [&](Connection& conn) -> Result<std::vector<std::pair<std::string, OwnFile>>> {
    for (const std::string& id : note_ids) {
      QUILLORY_TRY_ASSIGN(auto own, sync_note_file_ref_get(conn, stack_id, id));
      if (own) out.emplace_back(id, std::move(*own));
    }
    // The lambda captures out by reference, so without the move the vector would be copied.
    return std::move(out);
  });
}

}  // namespace quillory
