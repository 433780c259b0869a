// Reading a snapshot folder without following a link anywhere in it. A
// snapshot holds only folders and regular files; one that holds a link (or a
// device, a FIFO, a socket) did not come from the writer and is taken as
// damaged: with a link, its pictures or database could be read from any
// place the link names. Every step opens its entry relative to the folder
// above it, with O_NOFOLLOW, so nothing that changes between a check and a
// copy can lead a later step elsewhere.
//
//   QUILLORY_TRY_ASSIGN(auto folder, snapshot_folder_open(backups / id));
//   QUILLORY_TRY(snapshot_tree_check(folder.get()));
//
// Every refusal of the kind above is `backup` (the damaged-snapshot error);
// a failure to read is `io`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/io/unique_fd.h"

namespace quillory {

// The folder at `path`: its parent opened as it stands, the folder itself
// without following a link.
[[nodiscard]] Result<UniqueFd> snapshot_folder_open(const std::filesystem::path& path);

// The folder `name` inside the open folder `parent`.
[[nodiscard]] Result<UniqueFd> snapshot_folder_at(int parent, const std::string& name);

// The regular file `name` inside the open folder `parent`, opened for
// reading without blocking (a FIFO answers at once and is refused).
[[nodiscard]] Result<UniqueFd> snapshot_file_at(int parent, const std::string& name);

// The entry names of an open folder, without "." and "..".
[[nodiscard]] Result<std::vector<std::string>> snapshot_folder_names(int folder);
// The same into `names`, for callers that keep errno values: 0, or the errno
// that stopped the listing.
[[nodiscard]] int snapshot_folder_names_errno(int folder, std::vector<std::string>& names);

// Every entry below the open folder is a folder or a regular file.
[[nodiscard]] Status snapshot_tree_check(int folder);

}  // namespace quillory
