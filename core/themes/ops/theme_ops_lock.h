// The themes folder's operation lock: flock(LOCK_EX) on a descriptor of
// ".theme-operations.lock" opened anew for each operation, so threads of one
// process exclude each other as processes do (a flock belongs to the open
// file, not to the process). Closing the descriptor releases it.
// Blocking file work: call from a worker; it waits as long as another holds it.
#pragma once

#include <filesystem>

#include "core/errors/errors.h"
#include "core/io/unflushed_folder.h"
#include "core/io/unique_fd.h"
#include "core/themes/package/theme_folder_fd.h"

namespace quillory {

inline constexpr std::string_view kThemeLockFile = ".theme-operations.lock";
inline constexpr std::string_view kThemeJournalFile = ".theme-transaction.json";
inline constexpr std::string_view kThemePathUninspectable = "A theme path could not be inspected.";

// Held from the start of an operation to its end. `folder` is the themes
// folder by descriptor, for the work done under the lock; `unflushed`, when
// the operation's caller gave one, hears of each rename in it whose flush
// failed (theme_rename_at).
struct ThemeOpsLock {
  UniqueFd lock;
  ThemeFolderFd folder;
  std::filesystem::path dir;
  UnflushedFolders* unflushed = nullptr;
};

// Creates the themes folder (and its parents) when missing, for the owner
// only (0700), checks it and the lock file, and waits for the lock.
[[nodiscard]] Result<ThemeOpsLock> theme_ops_lock(const std::filesystem::path& themes_dir,
                                                  UnflushedFolders* unflushed = nullptr);

// Whether the path is present, its own attributes read without following
// links (a dangling link is present).
[[nodiscard]] Result<bool> theme_path_exists(const std::filesystem::path& path);
[[nodiscard]] Result<bool> theme_path_exists_at(const ThemeFolderFd& dir, const std::string& name);

// fsync of a folder, so that the entries created or renamed in it last.
[[nodiscard]] bool theme_folder_sync(const ThemeFolderFd& dir);

// Renames an entry of the themes folder and then syncs the folder. Answers
// whether the rename happened: a sync that fails afterwards changes nothing
// on disk, so the caller goes on from what is there (the entry under its new
// name), and the lock's `unflushed` lists the folder.
[[nodiscard]] bool theme_rename_at(const ThemeOpsLock& lock, const std::string& from, const std::string& to);

}  // namespace quillory
