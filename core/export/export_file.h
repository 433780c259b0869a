// Where an export may be written, and writing it so that a destination is
// never left half-written.
//
//   QUILLORY_TRY(export_destination_check(store, path));  // not inside our folders
//   QUILLORY_TRY(export_file_write(path, bytes));          // temporary file, then rename
//   QUILLORY_TRY(export_file_save(store, path, bytes, session));  // the rich export's save
//
// export_destination_check refuses a destination inside the data folder or
// inside this computer's folder of the backup mirror ("Choose a destination
// outside Quillory data and backup folders."; a path without a folder:
// "Choose a file location."). export_file_write creates ".quillory-export-"
// ULID ".tmp" beside the destination (new, mode 0600), writes, flushes and
// renames it over the destination, then flushes the folder; on any failure the
// temporary file is removed and the answer is `io`.
//
// Threads: any thread that may block on the file system.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

[[nodiscard]] Status export_destination_check(const Store& store, const std::filesystem::path& path);

[[nodiscard]] Status export_file_write(const std::filesystem::path& path, std::string_view bytes);

// The destination check, then a refusal of import sources ("Choose a new file
// outside your import sources."), then: with a session, a new file written
// while the Vault stays unlocked (an existing file is `io`); without one, a
// folder or a link at the path is refused ("Choose a regular file.") and the
// bytes go through export_file_write.
[[nodiscard]] Status export_file_save(const Store& store, const std::filesystem::path& path, std::string_view bytes,
                                      const VaultSession* session);

}  // namespace quillory
