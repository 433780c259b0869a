/*
 * Runs the Hello unlock commands through the shell against a private keyring session, with a
 * scripted verifier in place of the system prompt. The session is shared by the tests here; the
 * fixture starts its keyring, wires a HelloHost to the native code and then makes the Vault. A
 * test sets the verdict, the main window's visibility or a refused removal, invokes commands, and
 * compares their answers with the stored record, the stale list and the keyring.
 */
#include <condition_variable>
#include <future>

#include "core/store/query.h"
#include "core/store/settings_table.h"
#include "core/vault/vault_hello.h"
#include "desktop/commands/vault/vault_commands_test_support.h"
#include "desktop/hello/hello_host.h"
#include "desktop/native/hello/hello_native.h"
#include "desktop/native/hello/private_session_test_support.h"
#include "desktop/native/hello/secret_service.h"

namespace quillory::desktop {
namespace {

using std::chrono::minutes;
using Verdict = native::UserVerifier::Verdict;

// Null outside the test run; the environment below owns it, and the fixture's SetUp dereferences
// it without a check.
native::testing::PrivateSession* session = nullptr;

class KeyringEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { session = new native::testing::PrivateSession(); }
  void TearDown() override {
    delete session;
    session = nullptr;
  }
};
// Registration has to happen before the tests start, so it sits in a static initializer.
// GoogleTest takes ownership of the environment; nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

// Answers the verdict it is given; with `hold` set it waits for `release`.
struct FakeVerifier final : native::UserVerifier {
  // Guards the flags below while a command is pending. Tests set `verdict` and `hold` without it,
  // so they do that only while no verify call is running.
  std::mutex m;
  std::condition_variable cv;
  Verdict verdict = Verdict::authorized;
  bool hold = false, waiting = false;
  int asked = 0;
  bool action_known() override { return true; }
  // Announces the call before blocking, so wait_until_asked can return while the prompt is still
  // open. With `hold` false the predicate is true at once and the verdict comes back without a
  // wait.
  Verdict verify(const void*) override {
    std::unique_lock lock(m);
    ++asked;
    waiting = true;
    cv.notify_all();
    cv.wait(lock, [&] { return !hold; });
    waiting = false;
    return verdict;
  }
  // Needs `hold` set beforehand: otherwise `waiting` could turn true and false again before this
  // thread looks, and the wait would not end.
  void wait_until_asked() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return waiting; });
  }
  // `hold` changes under the mutex, so a verify call about to sleep cannot miss the wake-up. It
  // stays false, and later prompts answer at once.
  void release() {
    std::lock_guard lock(m);
    hold = false;
    cv.notify_all();
  }
};

class HelloCommands : public ::testing::Test, public VaultCommandFixture {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine that cannot
    // start the keyring skips instead of failing.
    if (!session->start_keyring()) GTEST_SKIP() << session->why();
    auto host = std::make_shared<HelloHost>();
    host->native = [this](std::int32_t op, const void* w, const char16_t* name, const std::uint8_t* ch,
                          std::uint8_t* out) {
      // A refused removal returns before the native code is called, so the credential really stays
      // in the keyring. Other operations still go through.
      if (op == 3 && refuse_removal) return 4;
      return native::hello_native_with(verifier, op, w, name, ch, out);
    };
    // Every label but "main" is reported as visible, so when "pop" is refused the cause is its
    // label and not its visibility.
    host->window = [this](std::string_view label) -> std::optional<HelloWindow> {
      if (label == "main") return HelloWindow{main_visible, &main_visible};
      return HelloWindow{true, &main_visible};
    };
    ctx->set_hello_host(host);
    set_up_vault();
  }

  // A failed read and a missing record both give nullopt; a test that expects nullopt cannot tell
  // them apart.
  std::optional<std::string> credential() {
    auto name = blocking([&] { return app_read(*app, [](const Store& s) { return hello_credential_name_shim(s); }); });
    return name ? *name : std::nullopt;
  }
  // A failed read gives an empty list here as well.
  std::vector<std::string> stale() {
    auto names = blocking([&] { return app_read(*app, [](const Store& s) { return hello_stale_list_read(s); }); });
    return names ? *names : std::vector<std::string>{};
  }
  // Any outcome of the lookup other than secret bytes counts as absent.
  static bool in_keyring(const std::string& name) {
    return std::holds_alternative<SecretBytes>(native::secret_service_lookup(name));
  }
  // The answer is null when enabling has nothing to report, and a notice string when the previous
  // secret could not be removed.
  nlohmann::json enable() { return ok("hello_enable", {{"passphrase", kTestPassphrase}}); }

  FakeVerifier verifier;
  bool main_visible = true;
  bool refuse_removal = false;
};

TEST_F(HelloCommands, EnableUnlockAndDisable) {
  EXPECT_EQ(ok("hello_status"), nlohmann::json({{"supported", true}, {"enabled", false}}));
  EXPECT_EQ(shell->invoke("pop", "hello_enable", R"({"passphrase":"correct horse battery"})").text,
            R"({"code":"hello_window","message":"Open the main Quillory window to use system sign-in.","path":null})");
  main_visible = false;
  EXPECT_EQ(error_code("hello_unlock", {{"minutes", 5}}), "hello_window");
  main_visible = true;
  EXPECT_EQ(error_code("hello_enable", {{"passphrase", "not the passphrase"}}), "wrong_passphrase");
  // The count covers all three refusals above: the wrong window, the hidden main window and the
  // wrong passphrase.
  EXPECT_EQ(verifier.asked, 0) << "no prompt before the passphrase opened the Vault";

  shell->clear_events();
  EXPECT_EQ(enable(), nullptr);
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"unlocked", "vault"}));
  const auto name = credential();
  ASSERT_TRUE(name);
  EXPECT_EQ(name->size(), 84u);
  EXPECT_TRUE(in_keyring(*name));
  EXPECT_EQ(ok("hello_status"), nlohmann::json({{"supported", true}, {"enabled", true}}));

  ok("vault_lock");
  // Taken before the call, so the lower bound on the expiry holds however long the unlock takes.
  const auto before = time_now_ms();
  auto opened = ok("hello_unlock", {{"minutes", 1}});
  EXPECT_EQ(opened["state"], "unlocked");
  // One minute was asked for, yet the expiry lies at least five minutes after `before`. The slot
  // still records the requested 1, so the longer time applies to the expiry and not to the stored
  // choice.
  EXPECT_GE(*time_stamp_from_text(opened["expiresAt"].get<std::string>()), before + minutes(5));
  EXPECT_EQ(vault_slot_current(*app).unlock_minutes, 1u);

  ok("vault_lock");
  verifier.verdict = Verdict::dismissed;
  EXPECT_EQ(error_code("hello_unlock", {{"minutes", 5}}), "hello_canceled");
  verifier.verdict = Verdict::authorized;

  EXPECT_EQ(ok("hello_disable"), nullptr);
  EXPECT_FALSE(in_keyring(*name));
  EXPECT_EQ(ok("hello_status")["enabled"], false);
  // With no record left, unlocking gives the same code as a damaged record does.
  EXPECT_EQ(error_code("hello_unlock", {{"minutes", 5}}), "hello_changed");
  EXPECT_EQ(ok("hello_disable"), nullptr) << "nothing stored: null, no notice";
}

TEST_F(HelloCommands, EnablingLeavesNoCopyOfAnOddPassphraseInFreedMemory) {
  if (!test::FreedMemoryWatch::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  // The fixture already made a Vault with the ordinary passphrase. Its header row goes first, so
  // that set_up_vault can make one with the odd passphrase.
  ASSERT_TRUE(blocking([&] {
    return app_read(*app, [](const Store& s) {
      return store_write(s, [](Connection& c) { return exec(c, "DELETE FROM vault_header", {}); });
    });
  }));
  set_up_vault(kOddPassphrase);
  platform::Answer answer;
  EXPECT_EQ(freed_copies_of_odd_passphrases("hello_enable", {{"passphrase", kOddPassphrase}}, &answer), 0u);
  // A refused call could also leave zero copies, so the null answer is needed to show that
  // enabling ran to its end.
  EXPECT_EQ(answer.text, "null");
}

TEST_F(HelloCommands, ACanceledEnableLeavesNothingAndTheOldRecordWorks) {
  ASSERT_EQ(enable(), nullptr);
  const auto first = credential();
  verifier.verdict = Verdict::denied;
  EXPECT_EQ(error_code("hello_enable", {{"passphrase", kTestPassphrase}}), "hello_canceled");
  // The same name shows that the denied prompt did not replace the record; the unlock below shows
  // that its credential still works.
  EXPECT_EQ(credential(), first);
  verifier.verdict = Verdict::authorized;
  ok("vault_lock");
  EXPECT_EQ(ok("hello_unlock", {{"minutes", 5}})["state"], "unlocked");
}

TEST_F(HelloCommands, EnablingAgainRemovesThePreviousCredentialOrListsItAsStale) {
  ASSERT_EQ(enable(), nullptr);
  const auto first = *credential();
  ASSERT_EQ(enable(), nullptr);
  const auto second = *credential();
  EXPECT_NE(first, second);
  EXPECT_FALSE(in_keyring(first));

  refuse_removal = true;
  EXPECT_EQ(enable(), "System sign-in unlock is on, but your system keyring could not remove the previous secret. "
                      "Older backups may still use it.");
  // `first` is not listed because its removal succeeded; `second` is, because its removal was
  // refused.
  EXPECT_EQ(stale(), std::vector<std::string>{second});
  // Removal has to work again before the passphrase change, or its clean-up could not delete
  // `second`.
  refuse_removal = false;
  ok("vault_change_passphrase", {{"oldPassphrase", kTestPassphrase}, {"newPassphrase", "another passphrase"}});
  EXPECT_EQ(credential(), std::nullopt) << "the change retires the record";
  EXPECT_EQ(stale(), std::vector<std::string>{}) << "and the clean-up deletes every stale credential";
  EXPECT_FALSE(in_keyring(second));
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
}

TEST_F(HelloCommands, ASecondHelloOperationIsBusyAndALockDuringThePromptWins) {
  ASSERT_EQ(enable(), nullptr);
  ok("vault_lock");
  // Cleared after the lock, so the empty list at the end speaks for the pending unlock alone.
  shell->clear_events();
  verifier.hold = true;
  // The call has to be asynchronous: it stays blocked in the verifier until this thread calls
  // release.
  auto pending = shell->invoke_async("main", "hello_unlock", R"({"minutes":5})");
  verifier.wait_until_asked();
  EXPECT_EQ(error_code("hello_enable", {{"passphrase", kTestPassphrase}}), "hello_busy");
  EXPECT_EQ(error_code("vault_change_passphrase", {{"oldPassphrase", kTestPassphrase}, {"newPassphrase", "x"}}),
            "hello_busy");
  EXPECT_EQ(ok("hello_status")["enabled"], true) << "status takes no lock";
  // The Vault is already locked, but this lock still counts: the prompt is then authorized, and
  // the unlock must answer `vault_locked` instead of opening the Vault.
  ok("vault_lock");
  verifier.release();
  auto answer = pending.get();
  EXPECT_EQ(nlohmann::json::parse(answer.text)["code"], "vault_locked");
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
  EXPECT_EQ(vault_events(), std::vector<std::string>{});
}

TEST_F(HelloCommands, ADamagedRecordReadsAsChangedAndIsRemovedWithANotice) {
  // Written straight into the settings table, since the commands would not store such a record.
  auto put = blocking([&] {
    return app_read(*app, [](const Store& s) {
      return store_write(s, [](Connection& c) {
        return exec(c, "INSERT INTO settings(key, json) VALUES('windowsHello', '{\"credential\":\"x\",\"challenge\":[1]}')",
                    {});
      });
    });
  });
  ASSERT_TRUE(put);
  // Status reports a damaged record as enabled; the damage shows only when a command uses the
  // record.
  EXPECT_EQ(ok("hello_status")["enabled"], true);
  EXPECT_EQ(error_code("hello_unlock", {{"minutes", 5}}), "hello_changed");
  auto notice = ok("hello_disable");
  ASSERT_TRUE(notice.is_string());
  EXPECT_TRUE(notice.get<std::string>().starts_with("System sign-in unlock is off, but this PC's sign-in record "
                                                    "was damaged"));
  EXPECT_EQ(ok("hello_status")["enabled"], false);
}

}  // namespace
}  // namespace quillory::desktop
