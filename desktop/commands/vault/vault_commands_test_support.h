// Test support for the Vault's commands: the command path over a real store
// (commands_test_support.h) with a headless clipboard, and a Vault set up
// straight in the store with the cheapest Argon2id costs the Vault accepts,
// so unlocks are fast. The real costs run where a test needs a slow unlock.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/crypto/freed_memory_test_support.h"
#include "core/vault/vault_cheap_header_testing.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_session.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/commands/commands_test_support.h"

namespace quillory::desktop {

inline constexpr const char* kTestPassphrase = "correct horse battery";

// Passphrases the page's JSON writes with escapes or as several bytes a
// character: an accented letter, a quotation mark, a backslash, a control
// character. Each starts with "Zq7" and ends with "wX9", what
// freed_copies_of looks for.
inline constexpr const char* kOddPassphrase = "Zq7 p\xC3\xA4ss \"quoted\" back\\slash \x01 w\xC3\xB6rd wX9";
inline constexpr const char* kOtherOddPassphrase = "Zq7 \xE2\x82\xAC\xF0\x9F\x94\x91 \t\"\\/ other wX9";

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

  // Runs one command and answers how many heap blocks released while it ran
  // still held the start or the end of an odd passphrase.
  std::size_t freed_copies_of_odd_passphrases(std::string command, const nlohmann::json& args,
                                              platform::Answer* answer = nullptr) {
    std::string body = args.dump();
    test::FreedMemoryWatch watch({"Zq7", "wX9"});
    auto got = shell->invoke("main", std::move(command), std::move(body));
    const std::size_t found = watch.stop();
    if (answer != nullptr) *answer = std::move(got);
    return found;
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
