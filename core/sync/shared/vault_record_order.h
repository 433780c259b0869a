// The two small helpers the shared-file pass uses with Vault key records: whether
// the drive's record is to replace this PC's, and a named record.
#pragma once

#include <string>
#include <string_view>

#include "core/vault/vault_remote.h"

namespace quillory {

// Of two records of one generation, the earlier made one comes first;
// otherwise the higher generation.
[[nodiscard]] bool sync_stamp_cmp(const VaultKeyRecord& a, const VaultKeyRecord& b);

// True exactly when `b` is older than `a` both in its made time and in its generation.
[[nodiscard]] bool sync_stamp_is_newer(const VaultKeyRecord& a, const VaultKeyRecord& b);

struct SharedVaultEntry {
  std::string name;
  VaultKeyRecord record;
};

[[nodiscard]] SharedVaultEntry sync_shared_entry_clone(std::string_view name, VaultKeyRecord record);

}  // namespace quillory
