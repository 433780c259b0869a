/*
 * Stores the Vault key record found on a drive in a single row and works out whether that key
 * still waits for the user's decision. Storing and tidying run the comparison before and after
 * their change, inside one write transaction, and report whether the answer moved. The user's
 * choice to keep this PC's key lives apart from the row, in a settings list that the comparison
 * consults. The last function goes the other way and builds the record this PC publishes from its
 * own header and retired keys.
 */
#include "core/vault/vault_remote.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/store/query.h"
#include "core/store/settings_table.h"
#include "core/sync/sync_vault_setting.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"
#include "core/vault/vault_sync_file.h"

namespace quillory {

namespace {

constexpr std::string_view kKeptKey = "vaultKeysKept";

// Subtracting from an unsigned zero also works for the smallest 64-bit value, whose positive form
// does not fit the signed type: -5 gives 5, and -9223372036854775808 gives 9223372036854775808.
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Columns are read by position, so the order here must match the SELECT in vault_remote_read. The
// retired list is kept twice, parsed and as the stored text.
SqlResult<VaultRemoteRow> remote_row_of(const Row& r) {
  VaultRemoteRow row;
  QUILLORY_TRY_ASSIGN(row.device, r.text(0));
  QUILLORY_TRY_ASSIGN(row.record.key_id, r.text(1));
  QUILLORY_TRY_ASSIGN(auto generation, r.i64(2));
  row.record.generation = magnitude(generation);
  QUILLORY_TRY_ASSIGN(row.record.made_at, r.stamp(3));
  QUILLORY_TRY_ASSIGN(row.record.salt, r.bytes(4));
  // Columns 5, 6 and 7 are the three cost values. count_u32 reads each into its 32-bit field, and
  // a failed read ends the whole row.
  for (auto [index, field] : {std::pair{5, &row.record.m_cost_kib}, std::pair{6, &row.record.t_cost},
                              std::pair{7, &row.record.p_cost}}) {
    QUILLORY_TRY_ASSIGN(*field, r.count_u32(index));
  }
  QUILLORY_TRY_ASSIGN(row.record.wrapped_mk, r.bytes(8));
  QUILLORY_TRY_ASSIGN(row.record.kcv, r.bytes(9));
  QUILLORY_TRY_ASSIGN(row.retired_text, r.text(10));
  row.record.retired = vault_retired_list_parse(row.retired_text);
  QUILLORY_TRY_ASSIGN(row.drive, r.opt_text(11));
  return row;
}

// Only the four fields of the answer count. A new salt or generation under the same key id is
// stored but is not reported as a change.
Result<bool> compare_changed(const std::optional<DriveVaultKey>& before, const std::optional<DriveVaultKey>& after) {
  return before != after;
}

}  // namespace

// Two records equal in generation, time and key id precede each other in neither direction, which
// keeps this a strict order fit for sorting. vault_remote_store relies on it too: on a tie the row
// already there stays.
bool vault_record_precedes(const VaultKeyRecord& a, const VaultKeyRecord& b) {
  if (a.generation != b.generation) return a.generation > b.generation;
  if (a.made_at != b.made_at) return a.made_at < b.made_at;
  return a.key_id < b.key_id;
}

Result<std::optional<VaultRemoteRow>> vault_remote_read(Connection& conn) {
  return absent_if_no_row(query_row(conn,
                                    "SELECT device, key_id, generation, made_at, salt, m_cost_kib, t_cost, p_cost, "
                                    "wrapped_mk, kcv, retired, drive FROM vault_remote WHERE id = 1",
                                    {}, remote_row_of));
}

Status vault_remote_clear(Connection& conn) { return exec(conn, "DELETE FROM vault_remote", {}); }

Result<std::vector<std::string>> vault_keys_kept_read(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto text, settings_read_text(conn, kKeptKey));
  // A setting that was never written means no key was kept, which is not an error.
  if (!text) return std::vector<std::string>();
  return vault_keys_kept_parse(*text);
}

Result<std::optional<DriveVaultKey>> vault_remote_compare(Connection& conn, std::string_view device_id) {
  QUILLORY_TRY_ASSIGN(auto row, vault_remote_read(conn));
  if (!row) return std::optional<DriveVaultKey>();
  QUILLORY_TRY_ASSIGN(auto unknown, vault_key_id_unknown(conn, row->record.key_id));
  // A known key needs no decision, so the answer is none even while the row is still stored.
  if (!unknown) return std::optional<DriveVaultKey>();
  QUILLORY_TRY_ASSIGN(auto has_vault, vault_header_exists(conn));
  QUILLORY_TRY_ASSIGN(auto kept, vault_keys_kept_read(conn));
  DriveVaultKey k;
  k.key_id = row->record.key_id;
  k.has_vault = has_vault;
  k.own = row->device == device_id;
  // A key the user chose to ignore is still returned, only with asks false, so a caller must look
  // at asks and not just at whether there is an answer.
  k.asks = std::ranges::find(kept, k.key_id) == kept.end();
  return std::optional<DriveVaultKey>(std::move(k));
}

Result<std::optional<DriveVaultKey>> vault_drive_key(const Store& store) {
  return store_read(store, [&](Connection& conn) { return vault_remote_compare(conn, store.device_id()); });
}

// A missing choice and a choice whose key this PC already knows both clear the row; any other
// choice is written unless a different drive holds a record at least as strong.
Result<bool> vault_remote_store(const Store& store, std::string_view provider,
                                const std::optional<std::pair<std::string, VaultKeyRecord>>& chosen) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(auto before, vault_remote_compare(conn, store.device_id()));
    bool clear = !chosen;
    if (chosen) {
      QUILLORY_TRY_ASSIGN(auto unknown, vault_key_id_unknown(conn, chosen->second.key_id));
      clear = !unknown;
    }
    if (clear) {
      // A row without a drive may be cleared by whichever provider comes along, but one that names
      // another drive stays.
      QUILLORY_TRY(execute(conn, "DELETE FROM vault_remote WHERE drive IS NULL OR drive = ?1", {provider}));
    } else {
      QUILLORY_TRY_ASSIGN(auto row, vault_remote_read(conn));
      // The order matters only between two different drives. With generation 3 stored from
      // "drive", a 1 from "onedrive" is ignored and a 9 replaces it. The same drive always
      // replaces its own row, even with a lower generation, because the row mirrors that drive's
      // latest choice.
      const bool keep_other = row && row->drive && *row->drive != provider &&
                              !vault_record_precedes(chosen->second, row->record);
      if (!keep_other) {
        const VaultKeyRecord& rec = chosen->second;
        // SQLite integers are signed 64-bit. A larger generation would be stored as a negative
        // number and magnitude would read back a different value, so the call fails before
        // writing.
        if (rec.generation > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return fail(CoreError::internal());
        }
        // The fixed id 1 keeps the table at one row. On conflict every other column is replaced,
        // so the row never mixes the salt or wrapped key of two records.
        QUILLORY_TRY(execute(
            conn,
            "INSERT INTO vault_remote (id, device, key_id, generation, made_at, salt, m_cost_kib, t_cost, p_cost, "
            "wrapped_mk, kcv, retired, drive) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
            "ON CONFLICT(id) DO UPDATE SET device = excluded.device, key_id = excluded.key_id, "
            "generation = excluded.generation, made_at = excluded.made_at, salt = excluded.salt, "
            "m_cost_kib = excluded.m_cost_kib, t_cost = excluded.t_cost, p_cost = excluded.p_cost, "
            "wrapped_mk = excluded.wrapped_mk, kcv = excluded.kcv, retired = excluded.retired, drive = excluded.drive",
            {chosen->first, rec.key_id, static_cast<std::int64_t>(rec.generation), rec.made_at, rec.salt,
             rec.m_cost_kib, rec.t_cost, rec.p_cost, rec.wrapped_mk, rec.kcv, vault_retired_list_json(rec.retired),
             provider}));
      }
    }
    QUILLORY_TRY_ASSIGN(auto after, vault_remote_compare(conn, store.device_id()));
    return compare_changed(before, after);
  });
}

// A row that names its drive stays while that drive is listed. A row without one stays as long as
// at least one provider is in use, so an empty list clears either kind.
Result<bool> vault_remote_tidy(const Store& store, std::span<const std::string> providers) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(auto row, vault_remote_read(conn));
    if (!row) return false;
    const auto& drive = row->drive;
    if (drive && std::ranges::find(providers, *drive) != providers.end()) return false;
    if (!drive && !providers.empty()) return false;
    QUILLORY_TRY_ASSIGN(auto before, vault_remote_compare(conn, store.device_id()));
    QUILLORY_TRY(vault_remote_clear(conn));
    QUILLORY_TRY_ASSIGN(auto after, vault_remote_compare(conn, store.device_id()));
    return compare_changed(before, after);
  });
}

Status vault_keys_kept_update(const Store& store, std::string_view key_id) {
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(auto waiting, vault_remote_compare(conn, store.device_id()));
    // The check runs in the same transaction as the write, so the choice is recorded only for the
    // key that is waiting at that moment.
    if (!waiting || waiting->key_id != key_id || !waiting->has_vault || !waiting->own) {
      return fail(CoreError::not_found());
    }
    QUILLORY_TRY_ASSIGN(auto kept, vault_keys_kept_read(conn));
    // Removing the id before appending it keeps the list free of duplicates and puts the latest
    // choice last: keeping b in [b, c] gives [c, b].
    std::erase(kept, std::string(key_id));
    kept.emplace_back(key_id);
    return settings_put_json(conn, kKeptKey, vault_string_list_json(kept, kVaultKeysKeptMax));
  });
}

Result<std::optional<VaultKeyRecord>> vault_sync_state_read(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto on, sync_vault_enabled(conn));
  if (!on) return std::optional<VaultKeyRecord>();
  QUILLORY_TRY_ASSIGN(auto header, vault_header_read(conn));
  // The generation is cast to unsigned below, where a negative one would turn into a huge number
  // and win against every normal record.
  if (!header || !header->key_id || header->generation < 0) return std::optional<VaultKeyRecord>();
  QUILLORY_TRY_ASSIGN(auto made, query_row(conn, "SELECT created_at FROM vault_header WHERE id = 1", {},
                                           [](const Row& r) { return r.stamp(0); }));
  QUILLORY_TRY_ASSIGN(auto retired, vault_keys_read(conn));
  const VaultHeader& h = *header;
  VaultKeyRecord rec{*h.key_id, static_cast<std::uint64_t>(h.generation), made, h.salt, h.m_cost_kib, h.t_cost,
                     h.p_cost, h.wrapped_mk, h.kcv, {}};
  // Retired keys go out in the wrapped form they are stored in, so building the record needs no
  // open session.
  for (auto& [id, wrapped] : retired) rec.retired.push_back(RetiredKey{id, wrapped});
  // A record other PCs could not read back is not published at all.
  if (!sync_vault_file_roundtrip(rec)) return std::optional<VaultKeyRecord>();
  return std::optional<VaultKeyRecord>(std::move(rec));
}

}  // namespace quillory
