// Picture take-off marks, their list and the pass's deletes.
#include "core/sync/cycle/blob_take_off.h"

#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/store/sync_tables/sync_blob_rows.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/sync_blobs.h"

namespace quillory {

Result<std::vector<std::pair<std::string, std::int64_t>>> sync_blob_take_off_list(const Store& store,
                                                                                   std::string_view stack_id) {
  using Pairs = std::vector<std::pair<std::string, std::int64_t>>;
  // Most passes find no mark: a plain read answers them without a write transaction.
  QUILLORY_TRY_ASSIGN(
      auto any, store_read(store, [&](Connection& c) {
        return core_result(kept_row(c, "SELECT EXISTS (SELECT 1 FROM sync_blob WHERE stack_id = ?1 AND take_off > 0)",
                                    {stack_id}, rows::i64_0));
      }));
  if (any == 0) return Pairs{};
  // Reads the marks afresh instead of relying on the check above, as they may have changed between
  // the two. The reference check and the row deletes then see one consistent state.
  return store_write(store, [&](Connection& c) -> Result<Pairs> {
    QUILLORY_TRY_ASSIGN(
        auto marked,
        core_result(query_rows(c, "SELECT sha256, take_off FROM sync_blob WHERE stack_id = ?1 AND take_off > 0",
                               {stack_id}, [](const Row& r) -> SqlResult<std::pair<std::string, std::int64_t>> {
                                 QUILLORY_TRY_ASSIGN(auto hash, r.text(0));
                                 QUILLORY_TRY_ASSIGN(auto count, r.i64(1));
                                 return std::pair(std::move(hash), count);
                               })));
    // Copied, not moved: the loop below still needs the hashes in `marked`.
    std::vector<std::string> hashes;
    for (const auto& [hash, count] : marked) hashes.push_back(hash);
    QUILLORY_TRY_ASSIGN(auto referenced, attachments_still_referenced(c, hashes));
    Pairs out;
    for (auto& [hash, count] : marked) {
      if (referenced.contains(hash)) {
        // The whole row goes, not just its mark. If this stack's notes show the picture, a later
        // upload walk finds it without a row, and the drive's conflict answer records it again
        // without sending.
        QUILLORY_TRY(sync_blob_row_delete(c, stack_id, hash));
      } else {
        out.emplace_back(std::move(hash), count);
      }
    }
    return out;
  });
}

// The count guards against marks given during the delete. If the pass read 1 and another mark
// makes it 2 before this call, the row no longer matches and stays for the next pass.
Status sync_blob_take_off_done(const Store& store, std::string_view stack_id, std::string_view hash,
                               std::int64_t count) {
  return store_write(store, [&](Connection& c) { return sync_blob_row_take_off_done(c, stack_id, hash, count); });
}

PassStep sync_pass_take_off(SyncPassContext& ctx, std::vector<std::string>& taken_off) {
  QUILLORY_TRY_ASSIGN(auto listed, sync_blob_take_off_list(ctx.store, ctx.stack_id));
  for (const auto& [hash, count] : listed) {
    // A row's hash always has 64 characters; one that is not a picture id
    // never becomes a drive path.
    auto path = sync_path_blob(ctx.stack_id, hash);
    if (!path) continue;
    // The drive comes first and the row second. If the pass ends between the two, the mark is
    // still there and the next pass repeats the delete, which accepts a blob that is already gone.
    if (auto removed = drive_remove_if_present(ctx.drive, *path); !removed) {
      return pass_stopped(std::move(removed.error()));
    }
    QUILLORY_TRY(sync_blob_take_off_done(ctx.store, ctx.stack_id, hash, count));
    // Added only once the row is settled. The listing step takes these hashes so that it gives no
    // new row to a blob this pass has just deleted.
    taken_off.push_back(hash);
  }
  return pass_finished();
}

}  // namespace quillory
