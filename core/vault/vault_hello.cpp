#include "core/vault/vault_hello.h"

#include <algorithm>
#include <utility>

#include "core/json/json_view.h"
#include "core/store/query.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"

namespace quillory {

namespace {

constexpr std::string_view kRecordKey = "windowsHello";
constexpr std::string_view kStaleKey = "windowsHelloStale";

Result<std::optional<std::string>> settings_text(Connection& conn, std::string_view key) {
  auto r = absent_if_no_row(query_row(conn, "SELECT json FROM settings WHERE key=?1", {key}, rows::value0));
  if (!r) return fail(std::move(r.error()));
  if (!*r) return std::optional<std::string>();
  // A value stored as another type reads as text that is no JSON at all.
  const std::string* text = (*r)->as_text();
  return std::optional<std::string>(text ? *text : std::string());
}

Status settings_put(Connection& conn, std::string_view key, std::string_view json) {
  auto r = execute(conn,
                   "INSERT INTO settings(key,json) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET json=excluded.json",
                   {key, json});
  if (!r) return fail(core_error_from_sqlite(std::move(r.error())));
  return {};
}

Status settings_delete(Connection& conn, std::string_view key) {
  auto r = execute(conn, "DELETE FROM settings WHERE key=?1", {key});
  if (!r) return fail(core_error_from_sqlite(std::move(r.error())));
  return {};
}

}  // namespace

Result<bool> hello_record_exists(const Store& store) {
  return store_read(store, [](Connection& conn) {
    return core_result(query_row(conn, "SELECT EXISTS(SELECT 1 FROM settings WHERE key=?1)", {kRecordKey}, rows::bool0));
  });
}

Result<std::optional<Enrollment>> hello_record_read(Connection& conn) {
  auto text = settings_text(conn, kRecordKey);
  if (!text) return fail(std::move(text.error()));
  if (!*text) return std::optional<Enrollment>();
  if ((*text)->size() > kVaultJsonValueMax) return fail(CoreError(ErrorCode::vault_corrupt));
  auto e = json_parse_hello_enrollment(**text);
  if (!e || !hello_enrollment_valid(*e)) return fail(CoreError(ErrorCode::vault_corrupt));
  return std::optional<Enrollment>(std::move(*e));
}

Result<std::optional<std::string>> hello_credential_name_read(Connection& conn) {
  auto text = settings_text(conn, kRecordKey);
  if (!text) return fail(std::move(text.error()));
  if (!*text || (*text)->size() > kVaultJsonValueMax) return std::optional<std::string>();
  auto doc = JsonDocument::parse(**text);
  if (!doc || !doc->root().is_object()) return std::optional<std::string>();
  auto name = doc->root().find("credential");
  if (!name || !name->is_string() || !hello_credential_name_valid(name->as_string())) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::string(name->as_string()));
}

Result<std::vector<std::string>> hello_stale_list_load(Connection& conn) {
  auto text = settings_text(conn, kStaleKey);
  if (!text) return fail(std::move(text.error()));
  if (!*text) return std::vector<std::string>();
  return hello_stale_list_parse(**text);
}

Status hello_stale_list_put(Connection& conn, const std::vector<std::string>& names) {
  return settings_put(conn, kStaleKey, vault_string_list_json(names, kHelloStaleMax));
}

Status hello_forget_in_tx(Connection& conn) {
  auto name = hello_credential_name_read(conn);
  if (!name) return fail(std::move(name.error()));
  if (*name) {
    auto stale = hello_stale_list_load(conn);
    if (!stale) return fail(std::move(stale.error()));
    std::erase(*stale, **name);
    stale->push_back(**name);
    if (auto s = hello_stale_list_put(conn, *stale); !s) return s;
  }
  return settings_delete(conn, kRecordKey);
}

Result<std::optional<Enrollment>> hello_record_read_shim(const Store& store) {
  return store_read(store, [](Connection& conn) { return hello_record_read(conn); });
}

Result<std::optional<std::string>> hello_credential_name_shim(const Store& store) {
  return store_read(store, [](Connection& conn) { return hello_credential_name_read(conn); });
}

Result<std::vector<std::string>> hello_stale_list_read(const Store& store) {
  return store_read(store, [](Connection& conn) { return hello_stale_list_load(conn); });
}

Status hello_stale_list_write(const Store& store, const std::vector<std::string>& deleted) {
  return store_write(store, [&](Connection& conn) -> Status {
    auto stale = hello_stale_list_load(conn);
    if (!stale) return fail(std::move(stale.error()));
    std::erase_if(*stale, [&](const std::string& n) { return std::ranges::find(deleted, n) != deleted.end(); });
    return hello_stale_list_put(conn, *stale);
  });
}

Status hello_record_enable_shim(const Store& store, const VaultSession& session, std::string_view credential,
                                std::span<const std::uint8_t> hello_key, std::span<const std::uint8_t> challenge) {
  if (auto open = vault_require_unlocked(session); !open) return open;
  return store_write(store, [&](Connection& conn) -> Status {
    if (auto current = vault_current_key_id(conn, session); !current) return current;
    // The master key leaves the session only sealed under the Hello key.
    SealedValue wrapped;
    auto sealed = vault_session_with_key(session, [&](std::span<const std::uint8_t> master) -> Status {
      if (auto ok = vault_check_key(conn, master); !ok) return ok;
      auto w = vault_aead_seal(hello_key, vault_bytes(kVaultHelloLabel), master);
      if (!w) return fail(std::move(w.error()));
      wrapped = std::move(*w);
      return {};
    });
    if (!sealed) return sealed;
    const Enrollment e{std::string(credential), {challenge.begin(), challenge.end()}, vault_join_sealed(wrapped)};
    if (auto s = settings_put(conn, kRecordKey, enrollment_to_json(e)); !s) return s;
    auto back = hello_record_read(conn);
    if (!back) return fail(std::move(back.error()));
    if (!*back) return fail(CoreError(ErrorCode::vault_corrupt));
    return {};
  });
}

Status hello_record_delete(const Store& store, std::string_view deleted_credential) {
  return store_write(store, [&](Connection& conn) -> Status {
    auto name = hello_credential_name_read(conn);
    if (!name) return fail(std::move(name.error()));
    // A newer enrollment replaced the one the caller removed from Windows.
    if (*name && **name != deleted_credential) return fail(CoreError(ErrorCode::vault_locked));
    return settings_delete(conn, kRecordKey);
  });
}

std::array<std::uint8_t, 32> hello_new_challenge() {
  std::array<std::uint8_t, 32> c{};
  // The system source does not fail on a working system; should it, the
  // sealing that follows the enrollment refuses with its own error.
  (void)vault_random_bytes(c);
  return c;
}

std::string hello_credential_name_for(std::span<const std::uint8_t> challenge) {
  std::string name(kHelloCredentialPrefix);
  vault_hex_append(challenge, name);
  return name;
}

}  // namespace quillory
