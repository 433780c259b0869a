// The daily picture listing and the upload walk after it.
#include "core/sync/cycle/blob_listing.h"

#include <chrono>

#include "core/json/json_writer.h"
#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/store/sync_tables/sync_blob_rows.h"
#include "core/store/sync_tables/sync_stack_rows.h"
#include "core/sync/cycle/blob_upload.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/reads/pass_reads.h"

namespace quillory {

namespace {

constexpr auto kListingAge = std::chrono::seconds{86'400};
// One less than 64 MiB because the walk tests with `>`: at 67,108,863 handled bytes it goes on, at
// 67,108,864 it ends.
constexpr std::int64_t kWalkBudget = 67'108'863;  // handled bytes above this end the walk

}  // namespace

Result<BlobsListingDue> sync_blobs_listing_due(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<BlobsListingDue> {
    // A missing row and an empty column both come out as no time, which the caller treats as a
    // listing that is due.
    QUILLORY_TRY_ASSIGN(
        auto at, absent_if_no_row(kept_row(c, "SELECT blobs_listed_at FROM sync_stack WHERE stack_id = ?1", {stack_id},
                                           [](const Row& r) { return r.lenient_text(0); })));
    QUILLORY_TRY_ASSIGN(auto on, sync_setting_flag(c, "sync_attachments", true));
    return BlobsListingDue{.listed_at = at ? std::move(*at) : std::nullopt, .sync_attachments = on};
  });
}

Status sync_blobs_listed_apply(const Store& store, std::string_view stack_id, const std::vector<std::string>& listed,
                               const std::vector<std::string>& taken_off) {
  // Both lists travel as JSON text, built before the write transaction opens. Dropping and adding
  // share that transaction, so no reader finds the rows half corrected.
  const std::string names = json_string_slice_text(listed);
  const std::string gone = json_string_slice_text(taken_off);
  return store_write(store, [&](Connection& c) -> Status {
    QUILLORY_TRY(sync_blob_rows_drop_unlisted(c, stack_id, names));
    return sync_blob_rows_add_listed(c, stack_id, names, gone);
  });
}

Status sync_blobs_listed_at_set(const Store& store, std::string_view stack_id, Timestamp at) {
  return store_write(store, [&](Connection& c) { return sync_stack_blobs_listed_at_set(c, stack_id, at); });
}

Result<std::vector<std::pair<std::string, std::int64_t>>> sync_stack_blobs_all(const Store& store,
                                                                                std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    // DISTINCT folds a picture shown by several notes into one upload. The json_valid guard reads
    // a malformed attachment_refs as an empty list instead of failing the whole query, and the
    // join on attachments leaves out refs without a local attachment row.
    return core_result(query_rows(
        c,
        "SELECT DISTINCT a.hash, a.bytes FROM notes n JOIN bodies b ON b.note_id = n.id, json_each(CASE WHEN "
        "json_valid(b.attachment_refs) THEN b.attachment_refs ELSE '[]' END) je JOIN attachments a ON a.hash = "
        "je.value WHERE n.stack_id = ?1 AND n.id NOT IN (SELECT note_id FROM sync_held) AND NOT EXISTS (SELECT 1 "
        "FROM sync_blob sb WHERE sb.stack_id = ?1 AND sb.sha256 = a.hash) ORDER BY a.hash",
        {stack_id}, [](const Row& r) -> SqlResult<std::pair<std::string, std::int64_t>> {
          QUILLORY_TRY_ASSIGN(auto hash, r.text(0));
          QUILLORY_TRY_ASSIGN(auto bytes, r.i64(1));
          return std::pair(std::move(hash), bytes);
        }));
  });
}

PassStep sync_pass_list_blobs(SyncPassContext& ctx, const std::vector<std::string>& taken_off) {
  QUILLORY_TRY_ASSIGN(auto due, sync_blobs_listing_due(ctx.store, ctx.stack_id));
  if (!due.sync_attachments) return pass_finished();
  if (due.listed_at) {
    auto at = time_stamp_from_text(*due.listed_at);
    // With a one-day age, a listing made 23 hours ago ends the step, while one made exactly 24
    // hours ago is due. A stored text that does not parse counts as due as well, so a bad value
    // cannot block listings for good.
    if (at && *at > ctx.now - kListingAge) return pass_finished();
  }
  QUILLORY_TRY_ASSIGN(auto folder, sync_path_blobs_folder(ctx.stack_id));
  auto entries = drive_list_or_empty(ctx.drive, folder);
  if (!entries) return pass_stopped(std::move(entries.error()));
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    // Other entries in the folder are ignored, so a foreign file never becomes a picture row.
    if (drive_entry_is_picture(entry)) names.push_back(entry.name);
  }
  QUILLORY_TRY(sync_blobs_listed_apply(ctx.store, ctx.stack_id, names, taken_off));
  // Only the flag is set here. blobs_listed_at stays as it was until the walk completes, so a pass
  // that stops in between lists again next time.
  ctx.pictures_listed = true;
  return pass_finished();
}

PassStep sync_pass_blob_walk(SyncPassContext& ctx) {
  QUILLORY_TRY_ASSIGN(auto missing, sync_stack_blobs_all(ctx.store, ctx.stack_id));
  std::int64_t handled = 0;
  for (const auto& [hash, bytes] : missing) {
    // Leaves blobs_listed_at untouched, so the listing stays due and a later pass goes on with the
    // rest; pictures already sent have rows by then and drop out of the query. Tested before each
    // upload, so one large picture may carry the total over the budget.
    if (handled > kWalkBudget) return pass_finished();
    QUILLORY_PASS_STEP(sync_blob_upload(ctx, hash));
    // Pictures the upload passed over count too. A size of zero or below adds nothing, so a bad
    // row cannot lower the total.
    handled += bytes > 0 ? bytes : 0;
  }
  // Reached only when each missing picture was handled; one passed over for an unreadable file
  // does not hold the time back, and is looked at again after the next listing.
  QUILLORY_TRY(sync_blobs_listed_at_set(ctx.store, ctx.stack_id, ctx.now));
  return pass_finished();
}

}  // namespace quillory
