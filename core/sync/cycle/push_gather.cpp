// Gathering a push batch.
#include "core/sync/cycle/push_gather.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/store/query.h"
#include "core/sync/reads/pass_reads.h"

namespace quillory {

namespace {

// What a record adds to the batch's estimate: the html text, or the base64
// length of sealed text; nothing for a withdrawn or absent body.
std::uint64_t record_estimate(const NoteFile& record) {
  if (const auto* html = std::get_if<std::string>(&record.body.value)) return html->size();
  if (const auto* sealed = std::get_if<SealedBody>(&record.body.value)) {
    // Base64 turns each started group of 3 bytes into 4 characters, so 10 sealed bytes count as 4
    // * ((10 + 2) / 3) = 16.
    return 4 * ((sealed->ciphertext.size() + 2) / 3);
  }
  return 0;
}

}  // namespace

Result<std::vector<std::pair<std::string, std::int64_t>>> sync_note_blobs_to_send(Connection& conn,
                                                                                  std::string_view stack_id,
                                                                                  std::string_view note_id) {
  // json_each gets an empty array when attachment_refs is not valid JSON, so a malformed list
  // yields no rows instead of failing the query. The join drops hashes that have no attachments
  // row.
  return core_result(query_rows(
      conn,
      "SELECT a.hash, a.bytes FROM bodies b, json_each(CASE WHEN json_valid(b.attachment_refs) THEN "
      "b.attachment_refs ELSE '[]' END) je JOIN attachments a ON a.hash = je.value WHERE b.note_id = ?2 AND NOT "
      "EXISTS (SELECT 1 FROM sync_blob sb WHERE sb.stack_id = ?1 AND sb.sha256 = a.hash)",
      {stack_id, note_id}, [](const Row& r) -> SqlResult<std::pair<std::string, std::int64_t>> {
        QUILLORY_TRY_ASSIGN(auto hash, r.text(0));
        QUILLORY_TRY_ASSIGN(auto bytes, r.i64(1));
        return std::pair(std::move(hash), bytes);
      }));
}

Result<NoteSnapshot> store_read_sync_note_snapshot(const Store& store, std::string_view device_id,
                                                   std::string_view note_id, bool sync_vault, bool sync_attachments,
                                                   std::string_view stack_id) {
  // One read covers the note and its pictures, so the picture list belongs to the same body that
  // will be written.
  return store_read(store, [&](Connection& c) -> Result<NoteSnapshot> {
    QUILLORY_TRY_ASSIGN(auto note, sync_local_note_read(c, device_id, note_id,
                                                        sync_vault ? SealedBodies::all : SealedBodies::foreign_only));
    NoteSnapshot out{.note = std::move(note), .pictures = {}};
    const auto& file = out.note.file;
    if (file && body_is_html(file->body.value) && !file->is_tombstone() && sync_attachments) {
      QUILLORY_TRY_ASSIGN(auto pictures, sync_note_blobs_to_send(c, stack_id, note_id));
      out.pictures = std::move(pictures);
    }
    return out;
  });
}

Result<PushBatch> sync_push_gather(const Store& store, std::string_view device_id, std::string_view stack_id) {
  QUILLORY_TRY_ASSIGN(auto pending, sync_pending_changes(store, stack_id));

  std::vector<std::string> candidates;
  std::set<std::string, std::less<>> listed;
  // A note with several rows becomes a candidate once, at its first row: rows 5:A, 6:B, 7:A give
  // A, B.
  for (const auto& [seq, note] : pending.changes) {
    if (candidates.size() == kPushBatchNotes) break;
    if (listed.insert(note).second) candidates.push_back(note);
  }

  PushBatch batch;
  std::set<std::string, std::less<>> taken;
  std::set<std::string, std::less<>> pictures;
  std::uint64_t total = 0;
  for (const auto& note : candidates) {
    // The size is tested before the next note is read, so a batch may overrun by one note, and the
    // first note is taken however large it is; otherwise a note over the limit could never be
    // pushed. A 60 MiB note followed by a 10 MiB one gives 70 MiB, and then the loop stops.
    if (!taken.empty() && total >= kPushBatchBytes) break;
    QUILLORY_TRY_ASSIGN(auto snap, store_read_sync_note_snapshot(store, device_id, note, pending.sync_vault,
                                                                 pending.sync_attachments, stack_id));
    // A note counts as taken even when it yields no file, so its change-log rows are still settled
    // and do not return in the next round.
    taken.insert(note);
    if (snap.note.file) {
      total += record_estimate(*snap.note.file);
      batch.records.push_back(std::move(*snap.note.file));
    }
    for (auto& [hash, bytes] : snap.pictures) {
      if (!pictures.insert(hash).second) continue;
      // A negative stored size cast to unsigned would be huge and would end the batch early.
      total += static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0));
      batch.pictures.push_back(std::move(hash));
    }
  }
  // Uses the list read at the start, so a row added since then is not settled unseen. With rows
  // 5:A, 6:B, 7:A and only A taken, the result is 5 and 7.
  for (const auto& [seq, note] : pending.changes) {
    if (taken.contains(note)) batch.seqs.push_back(seq);
  }
  return batch;
}

}  // namespace quillory
