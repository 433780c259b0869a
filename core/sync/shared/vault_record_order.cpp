/*
 * Orders Vault key records by generation and then made time, and names a record.
 */
#include "core/sync/shared/vault_record_order.h"

namespace quillory {

bool sync_stamp_cmp(const VaultKeyRecord& a, const VaultKeyRecord& b) {
  if (a.generation != b.generation) return b.generation < a.generation;
  return a.made_at < b.made_at;
}

bool sync_stamp_is_newer(const VaultKeyRecord& a, const VaultKeyRecord& b) {
  // After this check equal generations answer false too, since `sync_stamp_cmp` would then need
  // `a` to be the earlier one.
  if (!(b.made_at < a.made_at)) return false;
  return sync_stamp_cmp(a, b);
}

SharedVaultEntry sync_shared_entry_clone(std::string_view name, VaultKeyRecord record) {
  return SharedVaultEntry{std::string(name), std::move(record)};
}

}  // namespace quillory
