// The picture folder on disk: where a picture's file lives, how it is written,
// set aside into `.trash` and purged from there, and the file steps that a
// write transaction leaves for after its COMMIT.
//
// Layout under the data folder's `attachments` folder:
//   H2/H     a stored picture (H its hash, H2 the first two digits), the bytes
//            exactly as added, no extension;
//   tmp/     files being written, each named by a new ULID; leftovers are debris;
//   .trash/  files set aside, named by the hash (or a stray's own name); their
//            last-modified time is the moment they were set aside.
//
// Invariant: a picture row never points at a file that is gone because of a
// transaction that rolled back. So a body running inside a write transaction
// never removes or trashes the file of a row it drops: it records the step in
// a PictureFileWork, and the transaction's entry runs the steps after COMMIT,
// while it still holds the connection lock (see picture_write.h), so nobody can
// store the same picture again in between. A failed step is left to the
// reconcile, which sets a stray file aside a day later.
//
// Only a hash of 64 lower-case hex digits ever becomes a path. Functions here
// touch only the file system; callers serialise them with the connection lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/time/time.h"

namespace quillory {

// The `attachments` folder of a data folder.
[[nodiscard]] std::filesystem::path attachments_dir_of(const std::filesystem::path& data_dir);

// `attachments`/H2/H; `not_found` for anything that is not a picture hash.
[[nodiscard]] Result<std::filesystem::path> attachment_file_path(const std::filesystem::path& attachments_dir,
                                                                 std::string_view hash);

// Writes the bytes to `tmp` under a new ULID, flushes them to the disk and
// renames the file to `attachments`/H2/H, replacing a file of that name. Any
// failure is `io` (and removes the temporary file); a hash that is not a
// picture hash is `not_found`.
[[nodiscard]] Status attachment_write_file(const std::filesystem::path& attachments_dir, std::string_view hash,
                                           std::span<const std::uint8_t> bytes);

// Moves `file` to `.trash`/`name` and sets its last-modified time to now.
// False when the file's metadata cannot be read, `.trash` cannot be made, the
// name is not a plain file name, or the rename fails; a failure to set the
// time is ignored.
[[nodiscard]] bool attachment_move_to_trash(const std::filesystem::path& attachments_dir,
                                            const std::filesystem::path& file, std::string_view name);

// Removes `.trash`/H if it is there; whether a file was removed.
bool attachment_forget_trash_copy(const std::filesystem::path& attachments_dir, std::string_view hash);

// Whether removing `path` would fail: it exists but cannot be read, is a
// folder, or its folder does not let us remove entries. A missing file is
// removable.
[[nodiscard]] bool file_removal_blocked(const std::filesystem::path& path);

// The entry's own last-modified time (a link is not followed), or none.
[[nodiscard]] std::optional<Timestamp> file_modified_at(const std::filesystem::path& path);

// Deletes every entry of `.trash` last modified before `cutoff`; the number
// deleted. Failures are skipped; an unreadable `.trash` deletes nothing.
std::uint32_t attachments_purge_trash(const std::filesystem::path& attachments_dir, Timestamp cutoff);

// File steps recorded inside a write transaction, for after its COMMIT.
struct PictureFileWork {
  struct TrashMove {
    std::filesystem::path attachments_dir;
    std::filesystem::path file;
    std::string name;
  };
  std::vector<std::filesystem::path> remove;  // deleted for good
  std::vector<TrashMove> trash;               // set aside into `.trash`

  [[nodiscard]] bool empty() const { return remove.empty() && trash.empty(); }
};

struct PictureFileWorkDone {
  std::uint32_t removed = 0;  // files that existed and were deleted
  std::uint32_t trashed = 0;  // files moved into `.trash`
};

// Runs the recorded steps in order; each failure is skipped (see above).
PictureFileWorkDone picture_file_work_apply(const PictureFileWork& work);

}  // namespace quillory
