// The settle transaction of a push batch.
#include "core/sync/cycle/push_settle.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/store/change_log/change_log_rows.h"
#include "core/store/query.h"
#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/cycle/sync_stack_state.h"
#include "core/sync/own_file.h"
#include "core/sync/stamped.h"
#include "core/sync/sync_note_base.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

namespace {

// Empty when the vault header row is absent; own_file_of then treats every sealed body as sealed
// under an old key.
Result<std::optional<std::string>> vault_key_id(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, "SELECT key_id FROM vault_header WHERE id = 1", {},
                                                           [](const Row& r) { return r.lenient_text(0); })));
  if (!row) return std::optional<std::string>();
  return std::move(*row);
}

OwnFile own_file_of(const NoteFile& record, std::uint64_t seq, const std::optional<std::string>& key_id) {
  OwnFile f;
  f.seq = seq;
  f.vv = record.vv;
  if (record.is_tombstone() && record.lifecycle.stamp) f.purged_at = record.lifecycle.stamp->hlc;
  f.plain = body_is_html(record.body.value);
  if (const auto* sealed = std::get_if<SealedBody>(&record.body.value)) {
    // With key K2 in the header, a body sealed under K1 is flagged and one sealed under K2 is not.
    f.old_key = !key_id || sealed->key_id != *key_id;
  }
  return f;
}

}  // namespace

Status sync_push_settle_notes(Connection& conn, std::string_view device_id, std::string_view stack_id,
                              const PushBatch& batch) {
  // Deletes just the rows gathered with this batch. An edit made during the upload has a later
  // row, which survives and brings the note into another push.
  QUILLORY_TRY(change_log_delete_seqs(conn, batch.seqs));
  for (const auto& record : batch.records) {
    QUILLORY_TRY_ASSIGN(auto stored, sync_note_base_read(conn, record.id));
    // The stored base stays only when it is strictly ahead: {A:5, B:3} stays over a record {A:5}.
    // With equal vectors, or when each side has something the other lacks, the record becomes the
    // base.
    const bool base_stays = stored && stored->vv != record.vv && version_vector_covers(stored->vv, record.vv);
    QUILLORY_TRY(sync_note_base_save(conn, stack_id, base_stays ? *stored : record));
    if (!base_stays) continue;
    // The mark is only for a note still in this stack; one that was moved away or removed during
    // the upload gets none.
    QUILLORY_TRY_ASSIGN(
        auto here, core_result(query_row(conn, "SELECT EXISTS(SELECT 1 FROM notes WHERE id = ?1 AND stack_id = ?2)",
                                         {record.id, stack_id}, rows::bool0)));
    if (here) QUILLORY_TRY(change_log_mark_upsert(conn, device_id, record.id, stack_id));
  }
  return {};
}

Status sync_push_settle_tx(const Store& store, std::string_view stack_id, std::string_view device_id,
                           const PushBatch& batch, std::uint64_t first_seq, const SyncStackState& state) {
  return store_write(store, [&](Connection& c) -> Status {
    QUILLORY_TRY(sync_push_settle_notes(c, device_id, stack_id, batch));
    // Read inside the write transaction, so the old_key flags agree with the vault header as it
    // stands at this commit.
    QUILLORY_TRY_ASSIGN(auto key_id, vault_key_id(c));
    for (std::size_t i = 0; i < batch.records.size(); ++i) {
      // Sequence numbers follow the position in batch.records: with first_seq 42, three records
      // get 42, 43 and 44. The caller advances head_seq by the same count, so the order and number
      // of records must not change in between.
      const OwnFile file = own_file_of(batch.records[i], first_seq + i, key_id);
      QUILLORY_TRY(sync_note_file_ref_set(c, stack_id, batch.records[i].id, &file));
    }
    return sync_stack_save(c, stack_id, state);
  });
}

}  // namespace quillory
