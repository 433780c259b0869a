// "vault.json": the key record one PC publishes on a drive, so that another PC
// can open notes sealed under that key with the same passphrase.
//
// The reader opens the sync envelope with a 65,536-byte limit and checks every
// member (key id, generation, Argon2id costs, made time, salt, wrapped master
// key, key check value); any failure fails the whole file with
// `invalid_input` "not a Quillory sync file", and "fmt" above 1 is
// `sync_too_new`. Bad retired items are skipped, never failing the file. The
// writer gives equal bytes for equal records. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/vault/vault_json.h"
#include "core/vault/vault_remote.h"

namespace quillory {

inline constexpr std::size_t kVaultFileMaxBytes = 65'536;
// A file carries at most this many retired keys; later items are not read.
inline constexpr std::size_t kVaultFileRetiredMax = 64;

[[nodiscard]] Result<VaultKeyRecord> sync_vault_file_parse(std::string_view bytes);
[[nodiscard]] std::string sync_vault_file_write(const VaultKeyRecord& record);

// The "retired" member as read: a missing member or a non-array is empty; of
// the first 64 items, each object with a valid "keyId" and a 60-byte "wrapped".
[[nodiscard]] std::vector<RetiredKey> sync_vault_retired_read(const nlohmann::json* value);

// The record as another PC would read it back from its file, or none when its
// own file would not read: such a record is not published.
[[nodiscard]] std::optional<VaultKeyRecord> sync_vault_file_roundtrip(const VaultKeyRecord& record);

}  // namespace quillory
