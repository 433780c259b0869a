// Test support for the Vault's commands: the command path over a real store
// (commands_test_support.h) with a headless clipboard, and a Vault set up
// straight in the store with the cheapest Argon2id costs the Vault accepts,
// so unlocks are fast. The real costs run where a test needs a slow unlock.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/vault/vault_cheap_header_testing.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_session.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/commands/commands_test_support.h"

namespace quillory::desktop {

inline constexpr const char* kTestPassphrase = "correct horse battery";

struct VaultCommandFixture : CommandFixture {
  std::shared_ptr<platform::HeadlessClipboard> clipboard = std::make_shared<platform::HeadlessClipboard>();
  SecretBytes master;
  std::string key_id;

  VaultCommandFixture() { ctx->set_clipboard(clipboard); }

  // A Vault whose key opens with `passphrase` at 8 KiB, 1 pass.
  void set_up_vault(std::string_view passphrase = kTestPassphrase) {
    master = SecretBytes(kVaultKeySize);
    ASSERT_TRUE(vault_random_bytes(master.span()));
    key_id = *vault_new_key_id();
    auto done = blocking([&] {
      return app_read(*app, [&](const Store& s) { return vault_write_cheap_header(s, passphrase, master, key_id); });
    });
    ASSERT_TRUE(done) << done.error().code;
  }

  // Installs a session of the Vault's key unlocked `ago` with `minutes`.
  std::shared_ptr<const VaultSession> install_session(std::chrono::milliseconds ago, std::uint32_t minutes) {
    auto s = vault_session_new(master.clone(), key_id, time_now_ms() - ago, minutes);
    auto installed = emit_vault_unlocked(*app, s, minutes, vault_lock_count(*app));
    EXPECT_TRUE(installed);
    return s;
  }

  nlohmann::json unlock(std::uint32_t minutes = 15) {
    return ok("vault_unlock", {{"passphrase", kTestPassphrase}, {"minutes", minutes}});
  }

  std::string make_note(const std::string& html) {
    return ok("note_create", {{"stackId", first_stack()}, {"new", new_note(html)}})["id"].get<std::string>();
  }

  // Names of the events the main window received, in order, "vault-locked"
  // written with its reason.
  std::vector<std::string> vault_events() {
    std::vector<std::string> out;
    for (const auto& e : shell->events("main")) {
      if (e.name == "vault-locked") {
        out.push_back("locked:" + nlohmann::json::parse(e.payload)["reason"].get<std::string>());
      } else if (e.name == "vault-unlocked") {
        out.push_back("unlocked");
      } else if (e.name == "data-changed") {
        out.push_back(nlohmann::json::parse(e.payload)["area"].get<std::string>());
      }
    }
    return out;
  }

  // Waits up to `limit` for `pred`.
  template <class P>
  static bool eventually(P pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

}  // namespace quillory::desktop
