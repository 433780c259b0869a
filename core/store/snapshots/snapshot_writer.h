// Writing one snapshot: backups/incomplete-NAME holding "quillory.db" (an
// online copy of the store's database, journal mode DELETE, no -wal or -shm
// beside it, `sync_blob` emptied) and attachments/HH/HASH for every picture
// the copy carries. Everything written is flushed to disk, the folder last, so
// that the rename that finishes it (snapshot_finish.h) publishes a whole copy.
//
// The caller holds the store's connection lock for the whole call: the
// source is the store's own connection. Any failure after the folder was made
// removes it again. What no snapshot may carry of the sync state is taken out
// of the copy by the scrub the caller gives, before the copy is closed (the
// sync tables' own sync_blob_clear_in_copy; the writer sits below them).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "core/errors/errors.h"
#include "core/store/snapshots/snapshot_records.h"
#include "core/time/time.h"

namespace quillory {

// Work on the fresh copy's connection before it is closed; may be none.
using SnapshotCopyScrub = Status (*)(sqlite3* copy);

// `io` for file failures, `busy` / `db` for the copy or the scrub.
[[nodiscard]] Result<PendingSnapshot> backup_snapshot_write(sqlite3* source, const std::filesystem::path& data_dir,
                                                            const std::filesystem::path& backups_dir,
                                                            std::string_view prefix, Timestamp time,
                                                            SnapshotCopyScrub scrub);

// The SQL condition over `attachments a` picking the pictures a snapshot
// carries: all of them before `in_sealed_note` existed; afterwards those not
// in a sealed note, and sealed ones a linked note's body still shows (or whose
// body's picture list cannot be read).
[[nodiscard]] Result<std::string> backup_picture_filter(sqlite3* db);

// attachments/HH/HASH below `base`.
[[nodiscard]] std::filesystem::path backup_picture_path(const std::filesystem::path& base, std::string_view hash);

// Whether `hash` is 64 lower-case hex digits.
[[nodiscard]] bool backup_is_picture_hash(std::string_view hash);

}  // namespace quillory
