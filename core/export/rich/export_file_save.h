// Saving an export's bytes at a destination the user chose: never inside the
// program's own folders (the data folder, this PC's mirror folder), never
// over a file an import read, never through a folder or a link. Plain
// exports are written through a temporary file beside the destination,
// flushed, renamed over it and the folder flushed, so the destination is
// either the old file or the whole new one; an export holding opened Vault
// entries is created as a new file under the Vault session instead.
// Blocking-pool work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

// `invalid_input` "Choose a file location." without a folder, "Choose a
// destination outside Quillory data and backup folders." inside one; `io`
// when the folder does not resolve.
[[nodiscard]] Status export_destination_check(const Store& store, const std::filesystem::path& path);

// The temporary file ".quillory-export-{ULID}.tmp" in the destination's
// folder, renamed onto it; removed again on any failure (`io`).
[[nodiscard]] Status export_file_write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

[[nodiscard]] Status export_file_save(const Store& store, const std::filesystem::path& path,
                                      std::span<const std::uint8_t> bytes, const VaultSession* session);

}  // namespace quillory
