// Writing an export file that holds opened Vault text, only while the unlock
// session that opened it still holds its key. The session's key slot is held
// for reading from before the file is created until it is closed, so a lock
// of the Vault either comes first (no file is made) or waits for the file to
// be complete.
//
// The file is created new (never over an existing file, never through a
// symbolic link), readable by its owner only, flushed with its folder; a
// failed write or flush removes it. Any thread; does not extend the session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/errors/errors.h"
#include "core/vault/vault_session.h"

namespace quillory {

// `vault_locked` (no file made) when the session ran out or was locked; `io`
// when something exists at the path, it cannot be created, or writing or
// flushing fails (the partial file removed).
[[nodiscard]] Status vault_write_new_file(const VaultSession& session, const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes);

}  // namespace quillory
