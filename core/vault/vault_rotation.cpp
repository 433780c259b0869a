/*
 * Replaces the master key in three stages: a read of the header and retired keys, key work on that
 * copy with no connection held, then one write that installs everything if the stored keys still
 * match. The read result thus serves twice, as input to the wrapping and as the expected state at
 * the write. A scrub follows the commit.
 */
#include "core/vault/vault_rotation.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "core/text/unicode.h"
#include "core/time/time.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"
#include "core/vault/vault_setup.h"

namespace quillory {

namespace {

struct KeysRead {
  VaultHeader header;
  VaultRetiredKeys retired;
};

}  // namespace

Status vault_change_passphrase_rotate(const Store& store, std::string_view old_passphrase,
                                      std::string_view new_passphrase) {
  // Counts characters, not bytes: four two-byte letters fill 8 bytes but count as 4 and are
  // refused.
  if (text_scalar_count(new_passphrase) < 8) {
    return fail(CoreError::invalid_input("a vault passphrase needs at least 8 characters"));
  }
  auto read = store_read(store, [](Connection& conn) -> Result<KeysRead> {
    QUILLORY_TRY_ASSIGN(auto header, vault_header_read(conn));
    if (!header) return fail(CoreError(ErrorCode::vault_not_set_up));
    QUILLORY_TRY_ASSIGN(auto retired, vault_keys_read(conn));
    return KeysRead{std::move(*header), std::move(retired)};
  });
  if (!read) return fail(std::move(read.error()));
  if (!read->header.key_id) return fail(CoreError(ErrorCode::vault_corrupt));
  // An adopted drive record may carry the largest generation there is; this
  // change could not raise it, and the other PCs would never prefer the new key.
  if (read->header.generation == std::numeric_limits<std::int64_t>::max()) {
    return fail(CoreError(ErrorCode::vault_corrupt));
  }
  const std::string& old_key_id = *read->header.key_id;

  QUILLORY_TRY_ASSIGN(auto old_key, vault_unwrap_master_key(read->header, old_passphrase));
  SecretBytes new_key(kVaultKeySize);
  QUILLORY_TRY(vault_random_bytes(new_key.span()));
  QUILLORY_TRY_ASSIGN(auto header, vault_wrap_new_master_key(new_passphrase, new_key));
  const Timestamp now = time_now_ms();
  // Cannot overflow, since the largest value was refused above; generation 0 becomes 1.
  header.generation = read->header.generation + 1;
  auto retired = vault_retire_keys(old_key.span(), old_key_id, read->retired, new_key.span());
  old_key.clear();
  new_key.clear();
  // Tested only after both keys are cleared, so the failure path drops them as well.
  if (!retired) return fail(std::move(retired.error()));

  const VaultNewHeader next{std::move(header), now};
  QUILLORY_TRY(store_write(store, [&](Connection& conn) -> Status {
    // The derivations take time, and another change may commit meanwhile; installing over it would
    // lose the key that change made current.
    QUILLORY_TRY(vault_key_state_unchanged(conn, old_key_id, read->retired));
    return vault_install_key(conn, now, next, *retired);
  }));
  if (!store_optimize_and_checkpoint(store)) return fail(CoreError(ErrorCode::scrub_failed));
  return {};
}

}  // namespace quillory
