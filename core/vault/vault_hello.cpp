/*
 * Keeps the Windows Hello enrollment and the list of replaced credentials as two JSON rows of the
 * settings table. Functions taking a Connection do the reading and changing; those taking a Store
 * wrap them in store_read or store_write, so that each read-modify-write stays in one transaction.
 * Enrolling seals the session's master key under the Hello key. Forgetting moves the credential's
 * name to the stale list, and hello_stale_list_write takes it off again after its deletion.
 */
#include "core/vault/vault_hello.h"

#include <algorithm>
#include <utility>

#include "core/json/json_view.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"

namespace quillory {

namespace {

constexpr std::string_view kRecordKey = "windowsHello";
constexpr std::string_view kStaleKey = "windowsHelloStale";

// The key's text when it has a row; a value that is not readable text reads
// as text that is no JSON at all.
Result<std::optional<std::string>> settings_text(Connection& conn, std::string_view key) {
  QUILLORY_TRY_ASSIGN(auto has, settings_has(conn, key));
  if (!has) return std::optional<std::string>();
  QUILLORY_TRY_ASSIGN(auto text, settings_read_text(conn, key));
  return std::optional<std::string>(text.value_or(std::string()));
}

}  // namespace

Result<bool> hello_record_exists(const Store& store) {
  return store_read(store, [](Connection& conn) {
    return settings_has(conn, kRecordKey);
  });
}

// No row is a normal empty result; a row that is over-long, unparsable or fails
// hello_enrollment_valid is an error. The size is tested before parsing, so over-long text never
// reaches the parser.
Result<std::optional<Enrollment>> hello_record_read(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto text, settings_text(conn, kRecordKey));
  if (!text) return std::optional<Enrollment>();
  if (text->size() > kVaultJsonValueMax) return fail(CoreError(ErrorCode::vault_corrupt));
  auto e = json_parse_hello_enrollment(*text);
  if (!e || !hello_enrollment_valid(*e)) return fail(CoreError(ErrorCode::vault_corrupt));
  return std::optional<Enrollment>(std::move(*e));
}

// Looks only at the credential member, so a record with a bad challenge or wrapped key still
// yields the name needed for cleanup. The array form, which hello_record_read accepts, gives no
// name here.
Result<std::optional<std::string>> hello_credential_name_read(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto text, settings_text(conn, kRecordKey));
  if (!text || text->size() > kVaultJsonValueMax) return std::optional<std::string>();
  auto doc = JsonDocument::parse(*text);
  if (!doc || !doc->root().is_object()) return std::optional<std::string>();
  auto name = doc->root().find("credential");
  if (!name || !name->is_string() || !hello_credential_name_valid(name->as_string())) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::string(name->as_string()));
}

Result<std::vector<std::string>> hello_stale_list_load(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto text, settings_text(conn, kStaleKey));
  if (!text) return std::vector<std::string>();
  return hello_stale_list_parse(*text);
}

Status hello_stale_list_put(Connection& conn, const std::vector<std::string>& names) {
  return settings_put_json(conn, kStaleKey, vault_string_list_json(names, kHelloStaleMax));
}

// The name must be read before the row is removed, since the row is where it is kept.
Status hello_forget_in_tx(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto name, hello_credential_name_read(conn));
  if (name) {
    QUILLORY_TRY_ASSIGN(auto stale, hello_stale_list_load(conn));
    // Erasing first prevents a duplicate, and appending makes this name the newest. As the list
    // keeps its last 8, a ninth name pushes out the oldest one, not this one.
    std::erase(stale, *name);
    stale.push_back(*name);
    QUILLORY_TRY(hello_stale_list_put(conn, stale));
  }
  return settings_remove(conn, kRecordKey);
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

// Takes the names to drop, not the new list. The list is loaded again inside the transaction, so a
// name added since the caller's read stays.
Status hello_stale_list_write(const Store& store, const std::vector<std::string>& deleted) {
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(auto stale, hello_stale_list_load(conn));
    std::erase_if(stale, [&](const std::string& n) { return std::ranges::find(deleted, n) != deleted.end(); });
    return hello_stale_list_put(conn, stale);
  });
}

Status hello_record_enable_shim(const Store& store, const VaultSession& session, std::string_view credential,
                                std::span<const std::uint8_t> hello_key, std::span<const std::uint8_t> challenge) {
  QUILLORY_TRY(vault_require_unlocked(session));
  return store_write(store, [&](Connection& conn) -> Status {
    // Checked inside the write transaction, so the key id is compared with the same stored state
    // that the record is written to.
    QUILLORY_TRY(vault_current_key_id(conn, session));
    // The master key leaves the session only sealed under the Hello key.
    SealedValue wrapped;
    QUILLORY_TRY(vault_session_with_key(session, [&](std::span<const std::uint8_t> master) -> Status {
      // A master key that does not open the header's check value is refused before anything is
      // sealed.
      QUILLORY_TRY(vault_check_key(conn, master));
      QUILLORY_TRY_ASSIGN(wrapped, vault_aead_seal(hello_key, vault_bytes(kVaultHelloLabel), master));
      return {};
    }));
    const Enrollment e{std::string(credential), {challenge.begin(), challenge.end()}, vault_join_sealed(wrapped)};
    QUILLORY_TRY(settings_put_json(conn, kRecordKey, enrollment_to_json(e)));
    // Reading back applies the size, name and length rules to what was just written. A 31-byte
    // challenge, for example, fails here as vault_corrupt while the transaction is still open.
    QUILLORY_TRY_ASSIGN(auto back, hello_record_read(conn));
    if (!back) return fail(CoreError(ErrorCode::vault_corrupt));
    return {};
  });
}

Status hello_record_delete(const Store& store, std::string_view deleted_credential) {
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(auto name, hello_credential_name_read(conn));
    // A newer enrollment replaced the one the caller removed from Windows.
    if (name && *name != deleted_credential) return fail(CoreError(ErrorCode::vault_locked));
    return settings_remove(conn, kRecordKey);
  });
}

std::array<std::uint8_t, 32> hello_new_challenge() {
  std::array<std::uint8_t, 32> c{};
  // The system source does not fail on a working system; should it, the
  // sealing that follows the enrollment refuses with its own error.
  (void)vault_random_bytes(c);
  return c;
}

// A 32-byte challenge gives the 20-byte prefix and 64 hex digits, 84 bytes in all, within the 100
// that hello_credential_name_valid allows.
std::string hello_credential_name_for(std::span<const std::uint8_t> challenge) {
  std::string name(kHelloCredentialPrefix);
  vault_hex_append(challenge, name);
  return name;
}

}  // namespace quillory
