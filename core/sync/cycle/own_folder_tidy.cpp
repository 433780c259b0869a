// The tidy of this device's folder.
#include "core/sync/cycle/own_folder_tidy.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/store/query.h"
#include "core/sync/cycle/head_order_files.h"
#include "core/sync/cycle/own_file_refs.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/cycle/sync_stack_state.h"
#include "core/sync/drive/drive_put_making_folder.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

namespace {

// 2,592,000 seconds are 30 days of 86,400 seconds each; past_floor counts a record purged exactly
// that long ago as old enough.
constexpr auto kPurgedAge = std::chrono::seconds{2'592'000};

// Deletes the note's file on the drive, then forgets the record.
PassStep remove_note_file(SyncPassContext& ctx, const std::string& note) {
  QUILLORY_TRY_ASSIGN(auto path, sync_path_note_file(ctx.stack_id, ctx.device_id, note));
  // The delete comes first, so a failure here keeps the record and a later pass can try again.
  // Were the record cleared first, a failed delete would leave a file that no record names.
  if (auto removed = drive_remove_if_present(ctx.drive, path); !removed) {
    return pass_stopped(std::move(removed.error()));
  }
  QUILLORY_TRY(store_write(ctx.store, [&](Connection& c) {
    return sync_note_file_ref_set(c, ctx.stack_id, note, nullptr);
  }));
  return pass_finished();
}

// With a floor of 40, seq 41 stays whatever else holds, while seq 40 goes once its note has left
// the stack. A purged record ignores `local`: purged 10 days ago it stays, unless it is
// superseded.
bool past_floor(const OwnFile& file, std::uint64_t floor, bool local, Timestamp now) {
  if (file.seq > floor) return false;
  if (!file.purged_at) return !local || file.superseded;
  return *file.purged_at <= now - kPurgedAge || file.superseded;
}

// Two or more files named `name`: fold them back into one.
PassStep collapse_duplicates(SyncPassContext& ctx, const std::vector<DriveEntry>& entries, std::string_view name,
                             const std::string& folder) {
  std::size_t copies = 0;
  for (const auto& e : entries) copies += (!e.folder && e.name == name) ? 1 : 0;
  if (copies < 2) return pass_finished();
  const std::string path = folder + "/" + std::string(name);
  // The bytes are fetched before the delete because the put below writes them back.
  auto got = ctx.drive.get(path);
  if (!got) {
    if (got.error().is_not_found()) return pass_finished();
    return pass_stopped(std::move(got.error()));
  }
  if (auto removed = drive_remove_if_present(ctx.drive, path); !removed) return pass_stopped(std::move(removed.error()));
  auto put = drive_put_making_folder(ctx.drive, folder, path, got->bytes);
  if (!put) return pass_stopped(std::move(put.error()));
  // The put gives the head file a new etag, which must be saved for sync_own_head_check to know
  // the file at the next pass.
  if (name == kHeadFileName) {
    sync_remember_own_write(ctx.state, std::move(*put), got->bytes);
    QUILLORY_TRY(sync_stack_save(ctx.store, ctx.stack_id, ctx.state));
  }
  return pass_finished();
}

}  // namespace

// The first stop or failure ends the loop; records not yet reached keep their mark, so the next
// call finds them again.
PassStep sync_pass_remove_gone(SyncPassContext& ctx) {
  QUILLORY_TRY_ASSIGN(auto files, sync_own_files_gone(ctx.store, ctx.stack_id));
  for (const auto& row : files) QUILLORY_PASS_STEP(remove_note_file(ctx, row.note_id));
  return pass_finished();
}

PassStep sync_pass_tidy_own_folder(SyncPassContext& ctx) {
  // Without a floor the largest value stands in, so the seq test holds no file back.
  const std::uint64_t floor =
      sync_fresh_peers_floor(ctx.state.cursors, ctx.now).value_or(std::numeric_limits<std::uint64_t>::max());
  QUILLORY_TRY_ASSIGN(auto files, sync_own_files_tidy_candidates(ctx.store, ctx.stack_id, floor));
  for (const auto& row : files) {
    // The read returns purged records of whatever age, so past_floor still has to test them
    // against the run's one instant.
    if (past_floor(row.file, floor, row.local, ctx.now)) QUILLORY_PASS_STEP(remove_note_file(ctx, row.note_id));
  }

  QUILLORY_TRY_ASSIGN(auto folder, sync_path_device_folder(ctx.stack_id, ctx.device_id));
  auto entries = drive_list_or_empty(ctx.drive, folder);
  if (!entries) return pass_stopped(std::move(entries.error()));
  QUILLORY_PASS_STEP(collapse_duplicates(ctx, *entries, kHeadFileName, folder));
  return collapse_duplicates(ctx, *entries, kOrderFileName, folder);
}

}  // namespace quillory
