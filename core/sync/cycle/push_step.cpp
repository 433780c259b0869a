// The push step of a sync pass.
#include "core/sync/cycle/push_step.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/store/kept_query.h"
#include "core/sync/cycle/blob_upload.h"
#include "core/sync/cycle/own_file_refs.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/cycle/push_gather.h"
#include "core/sync/cycle/push_settle.h"
#include "core/sync/drive/drive_put_making_folder.h"
#include "core/sync/files/sync_paths.h"

namespace quillory {

namespace {

// head_seq is unsigned, but its ceiling is the signed 64-bit maximum, the largest integer SQLite
// can store.
constexpr auto kMaxPushSeq = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Counts notes, not rows, and leaves out held notes and those matched by the pending-ids subquery.
// sync_pass_push uses the result as its limit on rounds.
Result<std::int64_t> pending_note_count(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    return core_result(kept_row(c,
                                 "SELECT count(DISTINCT note_id) FROM change_log WHERE stack_id = ?1 AND note_id NOT "
                                 "IN (SELECT note_id FROM sync_held) AND note_id NOT IN (" QUILLORY_PENDING_NOTE_IDS ")",
                                 {stack_id}, rows::i64_0));
  });
}

// Deletes a file that must not keep its old content, then writes the record.
PassStep write_record(SyncPassContext& ctx, const NoteFile& record, const std::set<std::string>& clean,
                      const std::string& folder) {
  QUILLORY_TRY_ASSIGN(auto path, sync_path_note_file(ctx.stack_id, ctx.device_id, record.id));
  // Sealed, withdrawn and deleted notes must not leave earlier readable text on the drive.
  // Removing the file first means that text is gone even if the put below fails.
  const bool closes = !body_is_html(record.body.value) || record.is_tombstone();
  if (closes && !clean.contains(record.id)) {
    if (auto removed = drive_remove_if_present(ctx.drive, path); !removed) {
      return pass_stopped(std::move(removed.error()));
    }
  }
  if (auto put = drive_put_making_folder(ctx.drive, folder, path, sync_note_file_write(record)); !put) {
    return pass_stopped(std::move(put.error()));
  }
  ++ctx.report.notes_written;
  return pass_finished();
}

PassStep push_batch(SyncPassContext& ctx, const PushBatch& batch, const std::string& folder,
                    std::optional<Timestamp>& newest) {
  // The order matters: pictures go up before the note files that show them, and the settle comes
  // last, so a stop at any earlier step leaves the change-log rows in place for another try.
  QUILLORY_TRY_ASSIGN(auto clean, sync_note_file_ref_list(ctx.store, batch.records, ctx.stack_id));
  for (const auto& hash : batch.pictures) QUILLORY_PASS_STEP(sync_blob_upload(ctx, hash));
  for (const auto& record : batch.records) QUILLORY_PASS_STEP(write_record(ctx, record, clean, folder));

  // head_seq numbers this device's files; it never wraps.
  if (ctx.state.head_seq >= kMaxPushSeq || batch.records.size() > kMaxPushSeq - ctx.state.head_seq) {
    // The first comparison keeps the subtraction in the second from wrapping below zero. With room
    // for two more numbers, two records pass and three end here, before anything is settled.
    return fail(CoreError::internal());
  }
  const std::uint64_t first_seq = ctx.state.head_seq + 1;
  // The new state is built in a copy and reaches ctx only after the transaction commits, so a
  // failed settle leaves ctx.state matching the store.
  SyncStackState settled = ctx.state;
  // A batch can hold change-log rows but no records; it uses up no sequence numbers and keeps the
  // head's etag.
  if (!batch.records.empty()) {
    settled.head_seq += batch.records.size();
    settled.head_etag.reset();
  }
  QUILLORY_TRY(sync_push_settle_tx(ctx.store, ctx.stack_id, ctx.device_id, batch, first_seq, settled));
  ctx.state = std::move(settled);

  for (const auto& record : batch.records) {
    // A record whose vector has no entry for this device does not affect `newest`.
    auto mine = record.vv.find(ctx.device_id);
    if (mine != record.vv.end() && (!newest || mine->second > *newest)) newest = mine->second;
  }
  return pass_finished();
}

}  // namespace

PassStep sync_pass_push(SyncPassContext& ctx, std::optional<Timestamp>& newest) {
  QUILLORY_TRY_ASSIGN(auto pending, pending_note_count(ctx.store, ctx.stack_id));
  QUILLORY_TRY_ASSIGN(auto folder, sync_path_notes_folder(ctx.stack_id, ctx.device_id));
  // Each round gathers afresh, since the settle has removed the rows of the round before. With 250
  // small notes pending, the rounds take 200 and 50, and the third finds nothing and leaves the
  // loop.
  for (std::int64_t round = 0; round < pending; ++round) {
    QUILLORY_TRY_ASSIGN(auto batch, sync_push_gather(ctx.store, ctx.device_id, ctx.stack_id));
    // Tests the rows, not the records: a batch without records still has rows to settle.
    if (batch.seqs.empty()) break;
    QUILLORY_PASS_STEP(push_batch(ctx, batch, folder, newest));
  }
  return pass_finished();
}

}  // namespace quillory
