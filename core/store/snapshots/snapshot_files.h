// File work of the snapshot folders. Snapshots hold every note in the clear,
// so what is made here is private (folders 0700, files 0600), and a copy
// counts as written only once it is on disk (fsync of the file, then of its
// folder). Removal walks a tree by file descriptor (openat / unlinkat,
// O_NOFOLLOW): a link met inside is removed itself, never followed.
//
// Renames and removals of the restore and of finishing a snapshot retry while
// the retry rule calls their failure passing (never on Linux, where no other
// program holds a file shut; a test may say otherwise): the n-th retry after
// n times 25 milliseconds, at most 10 retries.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sqlite3.h>

#include "core/errors/errors.h"

namespace quillory {

// A bare SQLite connection of a snapshot database, closed when dropped.
struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens `path` read-only (no URI, no shared mutex, not through a link at
// `path`); `db` on failure.
[[nodiscard]] Result<SqliteHandle> snapshot_open_read_only(const std::filesystem::path& path);

// The first integer of one statement without parameters; `busy` / `db`.
[[nodiscard]] Result<std::int64_t> snapshot_query_int(sqlite3* db, const char* sql);

// fsync of a file, or of a folder with `directory`; `io`.
[[nodiscard]] Status backup_fsync(const std::filesystem::path& path, bool directory);

// Makes `dir` (0700); with `parents` also every missing parent (0700), and an
// existing `dir` is fine; without, an existing `dir` is `io`.
[[nodiscard]] Status backup_make_private_dir(const std::filesystem::path& dir, bool parents);

// Copies one regular file to `target` (0600, replacing a file there), not
// following a link at `source`; with `sync` flushed to disk. Answers the
// bytes copied; `io`.
[[nodiscard]] Result<std::uint64_t> backup_copy_file(const std::filesystem::path& source,
                                                     const std::filesystem::path& target, bool sync);

// The rest of the open file `in_fd` to `target`, as backup_copy_file copies.
[[nodiscard]] Result<std::uint64_t> backup_copy_open_file(int in_fd, const std::filesystem::path& target, bool sync);

// Copies a snapshot's tree: target made with its missing parents, folders
// copied alike, files replacing one there. Nothing is followed through a link
// (snapshot_tree.h): a link or special file anywhere, `source` included, ends
// it with `backup`; any other failure with `io`. Answers the number of files
// copied.
[[nodiscard]] Result<std::uint64_t> backup_copy_tree(const std::filesystem::path& source,
                                                     const std::filesystem::path& target);

// Removes a file, a link or a folder with everything in it; a missing path is
// removed already. `io` when something stays (whatever went before stays gone).
[[nodiscard]] Status backup_remove_tree(const std::filesystem::path& path);

// Removes one entry of a snapshot folder, and nothing beside it, so that no
// half-removed snapshot is ever listed: a folder named as a snapshot is first
// renamed to "incomplete-NAME" (never listed) when nothing has that name,
// then removed; a cut-short removal leaves at most that unfinished folder,
// which retention and the next store opening clear. Any other entry (a file,
// a link, a folder of another name, or one whose unfinished name is taken)
// is removed where it lies, and a cut-short removal leaves what remained
// under its own name. `io`.
[[nodiscard]] Status backup_snapshot_discard(const std::filesystem::path& entry);

// The retry rule: which failures (errno) are worth another try, and how to wait.
struct FileRetryRule {
  std::function<bool(int)> retryable;
  std::function<void(std::chrono::milliseconds)> wait;
};
// The rule in force (by default: none retried, the thread sleeps).
[[nodiscard]] FileRetryRule backup_file_retry_rule();
// Replaces the rule (tests); an empty predicate restores the default.
void backup_set_file_retry_rule(FileRetryRule rule);

// Runs `op` (0 or an errno) under the retry rule; `io` with the last errno.
[[nodiscard]] Status backup_with_retry(const std::function<int()>& op);

// rename(2) of `source` over `target` under the retry rule; when it finally
// fails `source` is removed (tree and all) and the answer is `io`.
[[nodiscard]] Status backup_rename_with_retry(const std::filesystem::path& source,
                                              const std::filesystem::path& target);

}  // namespace quillory
