/*
 * The reading half appends this PC's record to the peer records and files each fetched copy of a
 * recovery note under the record of the folder it came from. The applying half takes those copies
 * out again, sorts them and applies them one at a time, leaving what could not be settled in the
 * retry map of its record. Both halves share the byte count and the incomplete mark in the pass
 * context with the ordinary device reads.
 */
#include "core/sync/cycle/pull_catch_up.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/sync/cycle/blob_fetch.h"
#include "core/sync/cycle/note_restamp.h"
#include "core/sync/cycle/pull_devices.h"
#include "core/sync/cycle/pull_reads.h"
#include "core/sync/files/sync_paths.h"

namespace quillory {

namespace {

// A missing or unreadable head leaves the head empty, while an unreadable order file is still kept
// with its tag.
PullStepResult<DevicePull> own_record(SyncPassContext& ctx) {
  DevicePull own;
  own.device = ctx.device_id;
  own.own = true;
  QUILLORY_TRY_ASSIGN(auto head, sync_pull_get_file(ctx.drive, sync_path_head_file(ctx.stack_id, ctx.device_id)));
  if (head) {
    QUILLORY_TRY_ASSIGN(auto parsed, sync_pull_head_parse(head->bytes, ctx.device_id));
    own.head = std::move(parsed);
  }
  QUILLORY_TRY_ASSIGN(auto order, sync_pull_get_file(ctx.drive, sync_path_order_file(ctx.stack_id, ctx.device_id)));
  if (order) {
    QUILLORY_TRY_ASSIGN(auto parsed, sync_pull_order_parse(order->tag, order->bytes));
    own.order = std::move(parsed);
  }
  return own;
}

// This PC's folder also counts when the store has a file reference for the note; any other folder
// counts only through the recovery listing.
bool device_holds(const SyncPassContext& ctx, const DevicePull& pull, const std::string& id,
           const std::set<std::string>& own_files) {
  if (pull.own && own_files.contains(id)) return true;
  const auto listed = ctx.recovery_listing.find(pull.device);
  return listed != ctx.recovery_listing.end() && listed->second.contains(id);
}

// Every readable copy of the note from the folders that hold it.
PullStepResult<std::vector<RecoveryFile>> fetch_copies(SyncPassContext& ctx, const std::vector<DevicePull>& pulls,
                                                   const std::string& id, const std::set<std::string>& own_files) {
  std::vector<RecoveryFile> copies;
  for (std::size_t i = 0; i < pulls.size(); ++i) {
    if (!device_holds(ctx, pulls[i], id, own_files)) continue;
    QUILLORY_TRY_ASSIGN(auto got,
                        sync_pull_get_file(ctx.drive, sync_path_note_file(ctx.stack_id, pulls[i].device, id)));
    if (!got) continue;
    ctx.report.notes_fetched += 1;
    // Counted before parsing, so a copy that turns out unreadable still uses up budget.
    ctx.fetch.bytes_fetched += got->bytes.size();
    auto file = sync_note_file_parse(got->bytes);
    if (!file) {
      // A file that needs a newer program stops the whole pull; any other unreadable copy is just
      // passed over.
      if (auto stop = pull_stop_if_too_new(file.error())) return pull_stop(std::move(*stop));
      continue;
    }
    if (file->id != id) continue;
    copies.push_back({i, std::move(*file)});
  }
  return copies;
}

// Newest body first: a stamped body before an unstamped one, the later
// instant first, at one instant the greater device first.
bool newer_body(const NoteFile& a, const NoteFile& b) {
  const auto& sa = a.body.stamp;
  const auto& sb = b.body.stamp;
  if (sa.has_value() != sb.has_value()) return sa.has_value();
  // Two unstamped bodies rank as equal, so the stable sort keeps them in record order.
  if (!sa) return false;
  if (sa->hlc != sb->hlc) return sa->hlc > sb->hlc;
  return sa->device > sb->device;
}

}  // namespace

PullStepStatus sync_pull_catch_up_read(SyncPassContext& ctx, std::vector<DevicePull>& pulls) {
  QUILLORY_TRY_ASSIGN(auto own, own_record(ctx));
  pulls.push_back(std::move(own));

  const std::set<std::string, std::less<>> wanted(ctx.recovery_set.begin(), ctx.recovery_set.end());
  QUILLORY_TRY_ASSIGN(auto refs, sync_own_files_of_notes(ctx.store, ctx.stack_id, wanted));
  std::set<std::string> own_files;
  for (const auto& [id, file] : refs) own_files.insert(id);

  std::size_t handled = 0;
  for (const std::string& id : ctx.recovery_set) {
    // The budget is checked between notes, so a note's copies are never split by it. If the first
    // of three notes goes over, the other two wait.
    if (handled++ > 0 && ctx.fetch.bytes_fetched > kPullByteBudget) {
      sync_pull_mark_incomplete(ctx);
      return {};
    }
    QUILLORY_TRY_ASSIGN(auto copies, fetch_copies(ctx, pulls, id, own_files));
    // The pictures of all copies are settled before any copy is filed, so a note that must wait
    // leaves no partial set in the records.
    for (const RecoveryFile& copy : copies) {
      QUILLORY_TRY_ASSIGN(auto pictures, sync_note_blobs_fetch(ctx, copy.file));
      if (pictures == PictureCheck::not_ready) {
        sync_pull_mark_incomplete(ctx);
        return {};
      }
    }
    for (RecoveryFile& copy : copies) pulls[copy.pull].notes.push_back(std::move(copy.file));
  }
  return {};
}

PullStepResult<std::vector<RecoveryFile>> sync_pull_catch_up_apply(SyncPassContext& ctx, std::vector<DevicePull>& pulls,
                                                               PullApplied& applied) {
  std::vector<RecoveryFile> files;
  for (std::size_t i = 0; i < pulls.size(); ++i) {
    std::erase_if(pulls[i].notes, [&](NoteFile& file) {
      if (!ctx.recovery_set.contains(file.id)) return false;
      files.push_back({i, std::move(file)});
      return true;
    });
  }
  // Withheld copies go after all others, whatever their stamps: instants 5, 7 and a withheld 9
  // come out as 7, 5, 9.
  std::ranges::stable_sort(files, [&](const RecoveryFile& a, const RecoveryFile& b) {
    const bool wa = sync_pull_withheld(a.file, applied);
    const bool wb = sync_pull_withheld(b.file, applied);
    if (wa != wb) return wb;
    return newer_body(a.file, b.file);
  });

  std::vector<RecoveryFile> done;
  std::map<std::string, bool> seen;  // note id -> its first copy settled without a record
  for (RecoveryFile& entry : files) {
    DevicePull& pull = pulls[entry.pull];
    const NoteFile& file = entry.file;
    const bool withheld = sync_pull_withheld(file, applied);
    const auto first = seen.find(file.id);
    // Once a note's first applied copy failed to settle, its later copies are not applied but owed
    // without a seq; a withheld one also leaves its version vector in kept_additions.
    if (first != seen.end() && !first->second) {
      if (withheld) pull.kept_additions[file.id] = file.vv;
      pull.retry[file.id] = std::nullopt;
      continue;
    }
    // A withheld copy is only restamped. It does not enter seen or the returned files.
    if (withheld) {
      QUILLORY_TRY(sync_note_apply_restamp_tx(ctx.store, ctx.stack_id, ctx.device_id, file));
      applied.restamped.insert(file.id);
      continue;
    }
    QUILLORY_TRY_ASSIGN(auto batch,
                        sync_apply_note_batch(ctx.store, ctx.stack_id, std::span(&file, 1), first == seen.end()));
    const bool settled = batch.records.empty();
    if (settled) ctx.report.notes_and_tags_changed = true;
    // Only the first applied copy decides this; a later one that does not settle is retried itself
    // but does not hold back those after it.
    if (first == seen.end()) seen.emplace(file.id, settled);
    if (!settled) pull.retry[file.id] = std::nullopt;
    sync_pull_record(applied, ctx.report, batch);
    // The move comes last because file refers into entry.
    done.push_back(std::move(entry));
  }
  return done;
}

}  // namespace quillory
