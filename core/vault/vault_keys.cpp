/*
 * Manages which master key is current and which older ones can still be used. The header row holds
 * the current key's id and check value, and vault_keys holds retired keys wrapped under the
 * current one. A key change re-wraps the older keys with vault_retire_keys, then vault_install_key
 * replaces the stored rows and header and forgets the Hello enrollment. The functions here run on
 * the caller's connection and open no transaction, so steps that belong together need the
 * caller's.
 */
#include "core/vault/vault_keys.h"

#include <algorithm>
#include <utility>

#include "core/store/query.h"
#include "core/store/store.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_hello.h"
#include "core/vault/vault_remote.h"

namespace quillory {

namespace {

CoreError corrupt() { return CoreError(ErrorCode::vault_corrupt); }


}  // namespace

// Besides the single ranges, memory must be at least 8 KiB per lane, as Argon2 demands: a p_cost
// of 4 needs 32 KiB or more, so 16 is refused although it is in range.
bool vault_kdf_costs_usable(std::uint32_t m_cost_kib, std::uint32_t t_cost, std::uint32_t p_cost) {
  if (t_cost < 1 || t_cost > 64) return false;
  if (p_cost < 1 || p_cost > 64) return false;
  if (m_cost_kib < 8 || m_cost_kib > 1'048'576) return false;
  return std::uint64_t{m_cost_kib} >= std::uint64_t{8} * p_cost;
}

Result<VaultRetiredKeys> vault_keys_read(Connection& conn) {
  VaultRetiredKeys out;
  QUILLORY_TRY(query_each(conn, "SELECT key_id, wrapped FROM vault_keys", {}, [&](const Row& row) -> SqlStatus {
    QUILLORY_TRY_ASSIGN(auto id, row.text(0));
    QUILLORY_TRY_ASSIGN(auto wrapped, row.bytes(1));
    out.emplace(std::move(id), std::move(wrapped));
    return {};
  }));
  return out;
}

// Proves a key by opening the header's check value with it and comparing the result with a fixed
// marker. A wrong key and a damaged check value both give vault_corrupt.
Status vault_check_key(Connection& conn, std::span<const std::uint8_t> master_key) {
  QUILLORY_TRY_ASSIGN(auto header, vault_header_read(conn));
  if (!header) return fail(CoreError(ErrorCode::vault_not_set_up));
  const auto& kcv = header->kcv;
  // The value is the nonce followed by the sealed marker. Without this test the split below could
  // reach past the end of a short value.
  if (kcv.size() < kVaultNonceSize) return fail(corrupt());
  const std::span<const std::uint8_t> joined(kcv);
  auto marker = vault_aead_open(master_key, kVaultKeyCheckLabel, joined.first(kVaultNonceSize),
                                joined.subspan(kVaultNonceSize));
  if (!marker || marker->view() != kVaultKeyCheckMarker) return fail(corrupt());
  return {};
}

// Not the exact opposite of vault_key_ids_known: with no current id in the header, each id counts
// as unknown here, even one that has a row in vault_keys.
Result<bool> vault_key_id_unknown(Connection& conn, std::string_view key_id) {
  QUILLORY_TRY_ASSIGN(auto current, vault_header_key_id(conn));
  if (!current) return true;
  if (*current == key_id) return false;
  QUILLORY_TRY_ASSIGN(auto retired, vault_keys_read(conn));
  return !retired.contains(std::string(key_id));
}

// A missing current id does not end the search; the retired keys are still looked through.
Result<bool> vault_key_ids_known(Connection& conn, std::string_view key_id) {
  QUILLORY_TRY_ASSIGN(auto current, vault_header_key_id(conn));
  if (current && *current == key_id) return true;
  QUILLORY_TRY_ASSIGN(auto retired, vault_keys_read(conn));
  return retired.contains(std::string(key_id));
}

// For work prepared from an earlier read of the key state: a change in between gives busy, so that
// nothing is written on stale keys.
Status vault_key_state_unchanged(Connection& conn, std::string_view key_id, const VaultRetiredKeys& retired) {
  QUILLORY_TRY_ASSIGN(auto current, vault_header_key_id(conn));
  if (!current || *current != key_id) return fail(CoreError::busy());
  QUILLORY_TRY_ASSIGN(auto now_retired, vault_keys_read(conn));
  // The wrapped bytes are compared too, so the same ids wrapped anew also count as a change.
  if (now_retired != retired) return fail(CoreError::busy());
  return {};
}

Result<VaultKeyContext> vault_key_context(Connection& conn, const VaultSession& session) {
  QUILLORY_TRY(vault_current_key_id(conn, session));
  const auto& id = vault_session_key_id(session);
  if (!id) return fail(CoreError(ErrorCode::vault_locked));
  QUILLORY_TRY_ASSIGN(auto retired, vault_keys_read(conn));
  return VaultKeyContext{*id, std::move(retired)};
}

// An entry without a key id is treated like one under the current key. An id found nowhere gives
// the kind unknown instead of an error, leaving the decision to the caller.
VaultKeyRef vault_key_ref(const VaultKeyContext& ctx, const std::optional<std::string>& entry_key_id) {
  if (!entry_key_id || *entry_key_id == ctx.current_key_id) return VaultKeyRef{};
  if (auto it = ctx.retired.find(*entry_key_id); it != ctx.retired.end()) {
    return VaultKeyRef{VaultKeyRef::Kind::retired, it->first, it->second};
  }
  return VaultKeyRef{VaultKeyRef::Kind::unknown, {}, {}};
}

// Builds the list for a key change without writing it. With key a retired and b being replaced,
// the result holds a and then b, both wrapped under the new key.
Result<VaultRetiredList> vault_retire_keys(std::span<const std::uint8_t> old_key, std::string_view old_key_id,
                                           const VaultRetiredKeys& retired, std::span<const std::uint8_t> new_key) {
  VaultRetiredList out;
  out.reserve(retired.size() + 1);
  for (const auto& [id, wrapped] : retired) {
    auto opened = vault_retired_key_open(old_key, id, wrapped);
    // One retired key that does not open stops the whole change; leaving it out would lose the
    // means to read entries still sealed under it.
    if (!opened) return fail(corrupt());
    QUILLORY_TRY_ASSIGN(auto rewrapped, vault_retired_key_wrap(new_key, id, opened->span()));
    out.emplace_back(id, std::move(rewrapped));
  }
  QUILLORY_TRY_ASSIGN(auto own, vault_retired_key_wrap(new_key, old_key_id, old_key));
  out.emplace_back(std::string(old_key_id), std::move(own));
  return out;
}

// Unlike vault_retire_keys, drops entries that do not open instead of failing. The current key's
// own id is dropped too, as that key is not a retired one.
std::vector<RetiredKey> vault_retired_keep_openable(std::vector<RetiredKey> retired, std::string_view current_key_id,
                                                    std::span<const std::uint8_t> master_key) {
  std::vector<RetiredKey> kept;
  kept.reserve(retired.size());
  for (RetiredKey& k : retired) {
    if (k.key_id == current_key_id) continue;
    // The opened key lives only in this temporary, wiped as it goes.
    const bool opens = vault_retired_key_open(master_key, k.key_id, k.wrapped).has_value();
    if (opens) kept.push_back(std::move(k));
  }
  return kept;
}

Status vault_install_key(Connection& conn, Timestamp changed_at, const VaultNewHeader& next,
                         const VaultRetiredList& retired) {
  const VaultHeader& h = next.header;
  // Tested before the first write, since the id is dereferenced below.
  if (!h.key_id) return fail(CoreError::internal());
  // The key wrapped under the old passphrase must not outlive this in free space.
  QUILLORY_TRY(store_mark_rewrite_pending(conn));
  QUILLORY_TRY(exec(conn, "DELETE FROM vault_keys", {}));
  for (const auto& [id, wrapped] : retired) {
    // The key being installed is current from now on, so it must not also be listed as retired.
    if (id == *h.key_id) continue;
    QUILLORY_TRY(exec(conn, "INSERT INTO vault_keys (key_id, wrapped) VALUES (?1, ?2)", {id, wrapped}));
  }
  QUILLORY_TRY_ASSIGN(auto updated,
                      exec_changes(conn,
                                   "UPDATE vault_header SET version = 1, kdf = 'argon2id', salt = ?1, m_cost_kib = ?2, "
                                   "t_cost = ?3, p_cost = ?4, wrapped_mk = ?5, kcv = ?6, key_id = ?7, generation = ?8, "
                                   "created_at = ?9, changed_at = ?10 WHERE id = 1",
                                   {h.salt, h.m_cost_kib, h.t_cost, h.p_cost, h.wrapped_mk, h.kcv, *h.key_id,
                                    h.generation, next.created_at, changed_at}));
  // An UPDATE that matches no row is not an SQL error, so a missing header shows only in the
  // count. The rows of vault_keys are already replaced by then, and only the caller's transaction
  // can undo that.
  if (updated == 0) return fail(CoreError(ErrorCode::vault_not_set_up));
  QUILLORY_TRY(vault_remote_clear(conn));
  // The Hello record seals the master key of the time it was made, so it must go in the same
  // transaction as the key change. Its credential name moves to the stale list for later deletion.
  return hello_forget_in_tx(conn);
}

}  // namespace quillory
