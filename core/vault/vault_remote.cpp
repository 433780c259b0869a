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

std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

SqlResult<VaultRemoteRow> remote_row_of(const Row& r) {
  VaultRemoteRow row;
  auto device = r.text(0);
  if (!device) return sql_fail(std::move(device.error()));
  row.device = std::move(*device);
  auto key_id = r.text(1);
  if (!key_id) return sql_fail(std::move(key_id.error()));
  row.record.key_id = std::move(*key_id);
  auto generation = r.i64(2);
  if (!generation) return sql_fail(std::move(generation.error()));
  row.record.generation = magnitude(*generation);
  auto made = r.stamp(3);
  if (!made) return sql_fail(std::move(made.error()));
  row.record.made_at = *made;
  auto salt = r.bytes(4);
  if (!salt) return sql_fail(std::move(salt.error()));
  row.record.salt = std::move(*salt);
  for (auto [index, field] : {std::pair{5, &row.record.m_cost_kib}, std::pair{6, &row.record.t_cost},
                              std::pair{7, &row.record.p_cost}}) {
    auto v = r.count_u32(index);
    if (!v) return sql_fail(std::move(v.error()));
    *field = *v;
  }
  auto wrapped = r.bytes(8);
  if (!wrapped) return sql_fail(std::move(wrapped.error()));
  row.record.wrapped_mk = std::move(*wrapped);
  auto kcv = r.bytes(9);
  if (!kcv) return sql_fail(std::move(kcv.error()));
  row.record.kcv = std::move(*kcv);
  auto retired = r.text(10);
  if (!retired) return sql_fail(std::move(retired.error()));
  row.retired_text = std::move(*retired);
  row.record.retired = vault_retired_list_parse(row.retired_text);
  auto drive = r.opt_text(11);
  if (!drive) return sql_fail(std::move(drive.error()));
  row.drive = std::move(*drive);
  return row;
}

Result<bool> compare_changed(const std::optional<DriveVaultKey>& before, const std::optional<DriveVaultKey>& after) {
  return before != after;
}

}  // namespace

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
  auto text = settings_read_text(conn, kKeptKey);
  if (!text) return fail(std::move(text.error()));
  if (!*text) return std::vector<std::string>();
  return vault_keys_kept_parse(**text);
}

Result<std::optional<DriveVaultKey>> vault_remote_compare(Connection& conn, std::string_view device_id) {
  auto row = vault_remote_read(conn);
  if (!row) return fail(std::move(row.error()));
  if (!*row) return std::optional<DriveVaultKey>();
  auto unknown = vault_key_id_unknown(conn, (*row)->record.key_id);
  if (!unknown) return fail(std::move(unknown.error()));
  if (!*unknown) return std::optional<DriveVaultKey>();
  auto has_vault = vault_header_exists(conn);
  if (!has_vault) return fail(std::move(has_vault.error()));
  auto kept = vault_keys_kept_read(conn);
  if (!kept) return fail(std::move(kept.error()));
  DriveVaultKey k;
  k.key_id = (*row)->record.key_id;
  k.has_vault = *has_vault;
  k.own = (*row)->device == device_id;
  k.asks = std::ranges::find(*kept, k.key_id) == kept->end();
  return std::optional<DriveVaultKey>(std::move(k));
}

Result<std::optional<DriveVaultKey>> vault_drive_key(const Store& store) {
  return store_read(store, [&](Connection& conn) { return vault_remote_compare(conn, store.device_id()); });
}

Result<bool> vault_remote_store(const Store& store, std::string_view provider,
                                const std::optional<std::pair<std::string, VaultKeyRecord>>& chosen) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    auto before = vault_remote_compare(conn, store.device_id());
    if (!before) return fail(std::move(before.error()));
    bool clear = !chosen;
    if (chosen) {
      auto unknown = vault_key_id_unknown(conn, chosen->second.key_id);
      if (!unknown) return fail(std::move(unknown.error()));
      clear = !*unknown;
    }
    if (clear) {
      auto r = execute(conn, "DELETE FROM vault_remote WHERE drive IS NULL OR drive = ?1", {provider});
      if (!r) return fail(core_error_from_sqlite(std::move(r.error())));
    } else {
      auto row = vault_remote_read(conn);
      if (!row) return fail(std::move(row.error()));
      const bool keep_other = *row && (*row)->drive && *(*row)->drive != provider &&
                              !vault_record_precedes(chosen->second, (*row)->record);
      if (!keep_other) {
        const VaultKeyRecord& rec = chosen->second;
        if (rec.generation > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return fail(CoreError::internal());
        }
        auto r = execute(
            conn,
            "INSERT INTO vault_remote (id, device, key_id, generation, made_at, salt, m_cost_kib, t_cost, p_cost, "
            "wrapped_mk, kcv, retired, drive) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
            "ON CONFLICT(id) DO UPDATE SET device = excluded.device, key_id = excluded.key_id, "
            "generation = excluded.generation, made_at = excluded.made_at, salt = excluded.salt, "
            "m_cost_kib = excluded.m_cost_kib, t_cost = excluded.t_cost, p_cost = excluded.p_cost, "
            "wrapped_mk = excluded.wrapped_mk, kcv = excluded.kcv, retired = excluded.retired, drive = excluded.drive",
            {chosen->first, rec.key_id, static_cast<std::int64_t>(rec.generation), rec.made_at, rec.salt,
             rec.m_cost_kib, rec.t_cost, rec.p_cost, rec.wrapped_mk, rec.kcv, vault_retired_list_json(rec.retired),
             provider});
        if (!r) return fail(core_error_from_sqlite(std::move(r.error())));
      }
    }
    auto after = vault_remote_compare(conn, store.device_id());
    if (!after) return fail(std::move(after.error()));
    return compare_changed(*before, *after);
  });
}

Result<bool> vault_remote_tidy(const Store& store, std::span<const std::string> providers) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    auto row = vault_remote_read(conn);
    if (!row) return fail(std::move(row.error()));
    if (!*row) return false;
    const auto& drive = (*row)->drive;
    if (drive && std::ranges::find(providers, *drive) != providers.end()) return false;
    if (!drive && !providers.empty()) return false;
    auto before = vault_remote_compare(conn, store.device_id());
    if (!before) return fail(std::move(before.error()));
    QUILLORY_TRY(vault_remote_clear(conn));
    auto after = vault_remote_compare(conn, store.device_id());
    if (!after) return fail(std::move(after.error()));
    return compare_changed(*before, *after);
  });
}

Status vault_keys_kept_update(const Store& store, std::string_view key_id) {
  return store_write(store, [&](Connection& conn) -> Status {
    auto waiting = vault_remote_compare(conn, store.device_id());
    if (!waiting) return fail(std::move(waiting.error()));
    if (!*waiting || (*waiting)->key_id != key_id || !(*waiting)->has_vault || !(*waiting)->own) {
      return fail(CoreError::not_found());
    }
    auto kept = vault_keys_kept_read(conn);
    if (!kept) return fail(std::move(kept.error()));
    std::erase(*kept, std::string(key_id));
    kept->emplace_back(key_id);
    return settings_put_json(conn, kKeptKey, vault_string_list_json(*kept, kVaultKeysKeptMax));
  });
}

Result<std::optional<VaultKeyRecord>> vault_sync_state_read(Connection& conn) {
  auto on = sync_vault_enabled(conn);
  if (!on) return fail(std::move(on.error()));
  if (!*on) return std::optional<VaultKeyRecord>();
  auto header = vault_header_read(conn);
  if (!header) return fail(std::move(header.error()));
  if (!*header || !(*header)->key_id || (*header)->generation < 0) return std::optional<VaultKeyRecord>();
  auto made = core_result(query_row(conn, "SELECT created_at FROM vault_header WHERE id = 1", {},
                                    [](const Row& r) { return r.stamp(0); }));
  if (!made) return fail(std::move(made.error()));
  auto retired = vault_keys_read(conn);
  if (!retired) return fail(std::move(retired.error()));
  const VaultHeader& h = **header;
  VaultKeyRecord rec{*h.key_id, static_cast<std::uint64_t>(h.generation), *made, h.salt, h.m_cost_kib, h.t_cost,
                     h.p_cost, h.wrapped_mk, h.kcv, {}};
  for (auto& [id, wrapped] : *retired) rec.retired.push_back(RetiredKey{id, wrapped});
  // A record other PCs could not read back is not published at all.
  if (!sync_vault_file_roundtrip(rec)) return std::optional<VaultKeyRecord>();
  return std::optional<VaultKeyRecord>(std::move(rec));
}

}  // namespace quillory
