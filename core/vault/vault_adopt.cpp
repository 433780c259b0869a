/*
 * Replaces or creates this PC's Vault key from the waiting drive record. One read collects a
 * snapshot, the keys are unwrapped with no connection held, and one of two writes follows: a first
 * header, or an install over the local one with its keys rewrapped. Both writes start with
 * `remote_still`, since the row may have changed during the slow derivation. The session, label
 * reconcile and checkpoint come after the write, so trouble in the last two does not turn a stored
 * adoption into an error.
 */
#include "core/vault/vault_adopt.h"

#include <limits>
#include <utility>

#include "core/store/query.h"
#include "core/time/time.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"
#include "core/vault/vault_remote.h"
#include "core/vault/vault_setup.h"

namespace quillory {

namespace {

// The snapshot taken before any key is derived. An empty `local` selects the first-header path;
// `retired` is used both to build the new list and to detect a change before the write.
struct AdoptInputs {
  VaultRemoteRow remote;
  VaultHeader to_adopt;
  std::optional<VaultHeader> local;
  VaultRetiredKeys retired;
};

Result<AdoptInputs> adopt_inputs_read(Connection& conn, std::string_view key_id) {
  QUILLORY_TRY_ASSIGN(auto row, vault_remote_read(conn));
  if (!row || row->record.key_id != key_id) return fail(CoreError::not_found());
  QUILLORY_TRY_ASSIGN(auto unknown, vault_key_id_unknown(conn, key_id));
  if (!unknown) return fail(CoreError::not_found());
  // Adopting without the drive's retired keys would leave the notes sealed
  // under them unreadable: a damaged list is refused, not read as empty.
  if (!vault_retired_list_well_formed(row->retired_text)) return fail(CoreError(ErrorCode::vault_corrupt));
  const VaultKeyRecord& rec = row->record;
  // The header stores the generation signed. Anything above 9223372036854775807 would turn
  // negative in the cast below, so it is refused first.
  if (rec.generation > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return fail(CoreError(ErrorCode::vault_corrupt));
  }
  // The initializer is positional and must follow the field order of `VaultHeader`. It copies out
  // of `rec`, which refers into `row`, so it has to run before `row` is moved into the result.
  VaultHeader h{rec.salt, rec.m_cost_kib, rec.t_cost, rec.p_cost, rec.wrapped_mk, rec.kcv, rec.key_id,
                static_cast<std::int64_t>(rec.generation)};
  QUILLORY_TRY_ASSIGN(auto local, vault_header_read(conn));
  QUILLORY_TRY_ASSIGN(auto retired, vault_keys_read(conn));
  return AdoptInputs{std::move(*row), std::move(h), std::move(local), std::move(retired)};
}

// `busy` unless the drive copy still offers the adopted key.
Status remote_still(Connection& conn, std::string_view key_id) {
  QUILLORY_TRY_ASSIGN(auto row, vault_remote_read(conn));
  if (!row || row->record.key_id != key_id) return fail(CoreError::busy());
  return {};
}

Status adopt_first_store(Connection& conn, const VaultHeader& h, Timestamp made_at, Timestamp now,
                         const std::vector<RetiredKey>& retired) {
  QUILLORY_TRY(remote_still(conn, *h.key_id));
  // A header may have appeared since the snapshot found none; it must not be overwritten without
  // retiring its key.
  QUILLORY_TRY_ASSIGN(auto exists, vault_header_exists(conn));
  if (exists) return fail(CoreError::busy());
  QUILLORY_TRY(
      execute(conn,
              "INSERT INTO vault_header (id, version, kdf, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, "
              "created_at, changed_at, key_id, generation) "
              "VALUES (1, 1, 'argon2id', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
              {h.salt, h.m_cost_kib, h.t_cost, h.p_cost, h.wrapped_mk, h.kcv, made_at, now, *h.key_id, h.generation}));
  for (const RetiredKey& k : retired) {
    QUILLORY_TRY(
        execute(conn, "INSERT OR IGNORE INTO vault_keys (key_id, wrapped) VALUES (?1, ?2)", {k.key_id, k.wrapped}));
  }
  // Clearing comes last because `remote_still` above needs the row.
  return vault_remote_clear(conn);
}

}  // namespace

Result<VaultAdopted> vault_adopt_key(const Store& store, std::string_view passphrase,
                                     std::optional<std::string_view> old_passphrase, std::string_view key_id,
                                     std::uint32_t minutes) {
  QUILLORY_TRY_ASSIGN(auto in, store_read(store, [&](Connection& conn) { return adopt_inputs_read(conn, key_id); }));
  QUILLORY_TRY_ASSIGN(auto drive_key, vault_unwrap_master_key(in.to_adopt, passphrase));

  VaultAdopted out;
  // These keys came with the drive record and are stored as they are, without rewrapping. Only
  // `retired` is moved from, so `made_at` can still be read below.
  std::vector<RetiredKey> kept =
      vault_retired_keep_openable(std::move(in.remote.record.retired), key_id, drive_key.span());

  const Timestamp now = time_now_ms();
  const Timestamp made_at = in.remote.record.made_at;
  if (!in.local) {
    QUILLORY_TRY(
        store_write(store, [&](Connection& conn) { return adopt_first_store(conn, in.to_adopt, made_at, now, kept); }));
  } else {
    // The local key is about to be retired under its id, so a header without one cannot continue.
    if (!in.local->key_id) return fail(CoreError(ErrorCode::vault_corrupt));
    auto local_key = vault_unwrap_master_key(*in.local, old_passphrase.value_or(passphrase));
    if (!local_key) {
      // Two passphrases may be in play, so a wrong one here gets its own code: the drive key has
      // already opened by now. Other errors pass through unchanged.
      if (local_key.error().code() == ErrorCode::wrong_passphrase) {
        return fail(CoreError(ErrorCode::old_passphrase_needed));
      }
      return fail(std::move(local_key.error()));
    }
    auto list = vault_retire_keys(local_key->span(), *in.local->key_id, in.retired, drive_key.span());
    // Cleared before `list` is checked, so the local key is wiped on failure too.
    local_key->clear();
    if (!list) return fail(std::move(list.error()));
    // Merges by id, with the local entry winning: a list of A and B plus kept B and C gives A, B,
    // C. Checking against the growing list also drops repeats within `kept`.
    for (RetiredKey& k : kept) {
      const bool present =
          std::ranges::any_of(*list, [&](const auto& item) { return item.first == k.key_id; });
      if (!present) list->emplace_back(k.key_id, k.wrapped);
    }
    const VaultNewHeader next{in.to_adopt, made_at};
    QUILLORY_TRY(store_write(store, [&](Connection& conn) -> Status {
      QUILLORY_TRY(remote_still(conn, key_id));
      // `list` was built from the snapshot, so a key retired here since then would be missing from
      // it.
      QUILLORY_TRY(vault_key_state_unchanged(conn, *in.local->key_id, in.retired));
      return vault_install_key(conn, now, next, *list);
    }));
  }

  // Moves the drive key away, so this must follow every use of its span.
  out.session = vault_session_new(std::move(drive_key), std::string(key_id), now, minutes);
  if (auto labels = vault_labels_reconcile(store, *out.session)) out.labels = *labels;
  out.scrub_failed = !store_optimize_and_checkpoint(store).has_value();
  return out;
}

}  // namespace quillory
