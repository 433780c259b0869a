/*
 * Turns a posted passphrase into a fresh Vault key record and puts it in the back end's store as
 * the copy named "drive". The handler settles token, method and body before it asks for the app,
 * and makes the record before it enters the store, so a refused request or a failed wrap leaves
 * the store as it was.
 */
#include "core/json/value/json_value.h"
#include "tests/e2e/testhost_drive_key.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/crypto/secret_bytes.h"
#include "core/time/time.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_remote.h"
#include "core/vault/vault_setup.h"
#include "desktop/app/accessors.h"

namespace quillory::testhost {

namespace {

// A new key wrapped under the passphrase as the program wraps its own.
Result<VaultKeyRecord> new_key_record(std::string_view passphrase) {
  // The plain key stays local to this function; the record carries only its wrapped form, with the
  // salt and cost figures it was wrapped with.
  SecretBytes master(kVaultKeySize);
  QUILLORY_TRY(vault_random_bytes(master.span()));
  QUILLORY_TRY_ASSIGN(auto header, vault_wrap_new_master_key(passphrase, master));
  VaultKeyRecord r;
  r.key_id = std::move(*header.key_id);
  r.generation = 100;
  r.made_at = time_now_ms();
  r.salt = std::move(header.salt);
  r.m_cost_kib = header.m_cost_kib;
  r.t_cost = header.t_cost;
  r.p_cost = header.p_cost;
  r.wrapped_mk = std::move(header.wrapped_mk);
  r.kcv = std::move(header.kcv);
  return r;
}

}  // namespace

HttpResponse drive_key_control(desktop::Backend& backend, std::string_view token, const HttpRequest& request) {
  if (request.header("x-test-token") != std::optional<std::string_view>(token)) return HttpResponse::text(403, "forbidden");
  if (request.method != "POST") return HttpResponse::text(405, "method not allowed");
  // Exceptions are off, so malformed JSON gives a discarded value that is no object and ends in
  // the 400 below.
  auto args = nlohmann::json::parse(request.body, nullptr, false);
  if (!args.is_object() || !args.contains("passphrase") || !args["passphrase"].is_string()) {
    return HttpResponse::text(400, "expected {\"passphrase\", \"own\"?, \"quiet\"?}");
  }
  const bool own = args.value("own", false);
  const bool quiet = args.value("quiet", false);
  auto app = backend.app();
  if (!app) return HttpResponse::text(503, "no back end");
  auto record = new_key_record(args["passphrase"].get<std::string>());
  if (!record) return HttpResponse::text(500, "the key could not be made");
  // Runs inside the store call, as this PC's device id comes from the store. The record is copied,
  // not moved, because its key_id is read again for the answer.
  auto put = [&](const Store& s) -> Result<bool> {
    std::string device = own ? std::string(s.device_id()) : std::string("another-pc");
    return vault_remote_store(s, "drive", std::pair{std::move(device), *record});
  };
  // Both paths run the same put; only the second names the area vault.
  auto stored = quiet ? desktop::app_read(*app, put) : desktop::app_quiet_write(*app, {Area::vault}, put);
  if (!stored) return HttpResponse::text(500, stored.error().message);
  HttpResponse r;
  r.with("Content-Type", "application/json");
  r.body = nlohmann::json{{"ok", true}, {"value", {{"keyId", record->key_id}}}}.dump();
  return r;
}

}  // namespace quillory::testhost
