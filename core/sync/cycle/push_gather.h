// Gathering one push batch of a synced stack: the pending notes in the order
// of their first change, read as the note files this device would write now,
// with the pictures to send before them. At most 200 notes and about 64 MiB
// of estimated content a batch. Reads only; each note is its own read under
// the connection lock, so local edits may land in between (they keep later
// change-log rows and stay pending).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/note_file.h"

namespace quillory {

struct PushBatch {
  std::vector<NoteFile> records;       // to write, in push order
  std::vector<std::int64_t> seqs;      // every pending change-log row of the notes taken, in seq order
  std::vector<std::string> pictures;   // picture hashes to upload first, once each, in order first met
};

inline constexpr std::size_t kPushBatchNotes = 200;
inline constexpr std::uint64_t kPushBatchBytes = 67'108'864;

[[nodiscard]] Result<PushBatch> sync_push_gather(const Store& store, std::string_view device_id,
                                                 std::string_view stack_id);

// (hash, bytes) of the note's pictures that have no row for the stack.
[[nodiscard]] Result<std::vector<std::pair<std::string, std::int64_t>>> sync_note_blobs_to_send(
    Connection& conn, std::string_view stack_id, std::string_view note_id);

// The note as this device would write it now, with its pictures to send (only
// for a live html body while `sync_attachments` is on).
struct NoteSnapshot {
  LocalNote note;
  std::vector<std::pair<std::string, std::int64_t>> pictures;
};
[[nodiscard]] Result<NoteSnapshot> store_read_sync_note_snapshot(const Store& store, std::string_view device_id,
                                                                 std::string_view note_id, bool sync_vault,
                                                                 bool sync_attachments, std::string_view stack_id);

}  // namespace quillory
