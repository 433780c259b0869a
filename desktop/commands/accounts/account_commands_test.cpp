// The drive account commands through the headless shell's invoke: the
// browser sign-in against a provider faked on loopback (a fake browser
// follows the address the headless opener recorded), the saved accounts in
// memory, and a worker handle whose channel the test reads.
#include <gtest/gtest.h>

#include "desktop/commands/accounts/account_commands_test_fixture.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;

const SyncMessage kConnectedOneDrive{SyncMessageKind::connected, 1};

TEST(AccountCommands, ConnectSignsInKeepsTheAccountAndTellsTheWorker) {
  AccountFixture f;
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "notConnected"}}));
  auto answer = f.connect("onedrive");
  const std::string url = f.opened(0);
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "waiting"}}));
  EXPECT_EQ(testing::FakeBrowser::get(url, true), 200);
  auto done = answer.get();
  EXPECT_EQ(done.kind, platform::Answer::Kind::value) << done.text;
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "connected"}, {"account", "user@example.com"}}));
  EXPECT_EQ(f.state_of("drive"), nlohmann::json({{"state", "notConnected"}}));
  EXPECT_EQ(f.account_events(), 2) << "when the sign-in starts and when it ends";
  EXPECT_EQ(f.sent(), std::vector<SyncMessage>{kConnectedOneDrive});
  EXPECT_EQ(f.servers.pkce_failures, 0);
  // The first drive request needs no refresh: the sign-in's access token is cached.
  const std::string device = f.value_of_device();
  auto token = f.accounts->token(DriveProvider::onedrive, device);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->view(), "access-token");
  EXPECT_EQ(f.servers.exchanges, 1);
}

// Signing in and refreshing with known values leaves none of them, nor the
// authorization address, in the log.
TEST(AccountCommands, TheLogHoldsNoSecretOfTheSignIn) {
  LogCapture log;
  AccountFixture f;
  auto answer = f.connect("onedrive");
  const std::string url = f.opened(0);
  (void)testing::FakeBrowser::get(url, true);
  ASSERT_EQ(answer.get().text, "null");
  const std::string device = f.value_of_device();
  f.accounts->forget(DriveProvider::onedrive, device, "access-token");
  auto renewed = f.accounts->token(DriveProvider::onedrive, device);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->view(), "access-2");
  const std::string state = url.substr(url.find("state=") + 6, 32);
  for (const auto& line : log.lines()) {
    for (const std::string& secret : {std::string("the-code"), std::string("access-token"), std::string("access-2"),
                                      std::string("refresh-token"), state, f.servers.challenge, std::string("authorize"),
                                      std::string("localhost:")}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST(AccountCommands, ConnectAnswersEachWayASignInEnds) {
  {
    AccountFixture f(20s, false);
    EXPECT_EQ(f.error_code("sync_connect", {{"drive", "drive"}}), "no_client");
    EXPECT_NE(f.call("sync_connect", {{"drive", "drive"}}).text.find("Set \\\"googleClientId\\\" in services.json"),
              std::string::npos);
    EXPECT_EQ(f.account_events(), 0);
  }
  {
    AccountFixture f;
    f.servers.browser_error = "access_denied";
    auto answer = f.connect("onedrive");
    (void)testing::FakeBrowser::get(f.opened(0), true);
    EXPECT_NE(answer.get().text.find("sign_in_refused"), std::string::npos);
    EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "notConnected"}}));
    EXPECT_TRUE(f.sent().empty());
  }
  {
    AccountFixture f(300ms);
    EXPECT_EQ(f.error_code("sync_connect", {{"drive", "drive"}}), "sign_in_timed_out");
    EXPECT_EQ(f.state_of("drive"), nlohmann::json({{"state", "notConnected"}}));
  }
  {
    AccountFixture f;
    f.servers.give_refresh_token = false;
    auto answer = f.connect("drive");
    (void)testing::FakeBrowser::get(f.opened(0), true);
    EXPECT_NE(answer.get().text.find("Google didn't let Quillory stay signed in"), std::string::npos);
  }
}

// A store with no keyring behind it, as on a desktop that runs none.
class NoKeyring final : public CredentialStore {
 public:
  std::expected<std::optional<SecretBytes>, CredentialFailed> get(std::string_view) override {
    return std::unexpected(CredentialFailed{});
  }
  CredentialWrite set(std::string_view, std::span<const std::uint8_t>) override { return CredentialWrite::no_keyring; }
  bool remove(std::string_view) override { return false; }
};

// The browser's sign-in worked but cannot be kept: the answer names the
// missing keyring, not the connection.
TEST(AccountCommands, ASignInWithNoKeyringToKeepItSaysSo) {
  LogCapture log;
  AccountFixture f(20s, true, std::make_shared<NoKeyring>());
  auto answer = f.connect("onedrive");
  EXPECT_EQ(testing::FakeBrowser::get(f.opened(0), true), 200);
  const auto done = answer.get();
  ASSERT_EQ(done.kind, platform::Answer::Kind::error) << done.text;
  const auto error = nlohmann::json::parse(done.text);
  EXPECT_EQ(error["code"], "sign_in_no_keyring");
  EXPECT_EQ(error["message"],
            "Quillory couldn't keep your OneDrive sign-in: no system keyring is running. Start your desktop's "
            "keyring, then press Connect\u2026 to try again.");
  EXPECT_EQ(log.count("OneDrive: keeping the sign-in failed, as no system keyring is running"), 1U);
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "notConnected"}}));
  EXPECT_TRUE(f.sent().empty());
}

TEST(AccountCommands, CancelAndANewerSignInEndTheWaitingOne) {
  AccountFixture f;
  auto first = f.connect("onedrive");
  ASSERT_FALSE(f.opened(0).empty());
  auto second = f.connect("onedrive");
  ASSERT_FALSE(f.opened(1).empty());
  EXPECT_EQ(first.get().text, "null") << "a superseded sign-in answers null";
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "waiting"}}));
  EXPECT_EQ(f.ok("sync_connect_cancel", {{"drive", "onedrive"}}), nullptr);
  EXPECT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second.get().text, "null");
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "notConnected"}}));
  // The redirect of the cancelled sign-in comes too late and changes nothing.
  (void)testing::FakeBrowser::get(f.opened(1), true);
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "notConnected"}}));
  EXPECT_EQ(f.ok("sync_connect_cancel", {{"drive", "onedrive"}}), nullptr) << "nothing to cancel";
  EXPECT_NE(f.rejection("sync_connect_cancel", {{"drive", "dropbox"}}), "");
}

// A cancel that comes while the store is still busy ends the run as
// cancelled once the store answers: null, no browser, and the worker is told
// as after any sign-in that ended without an error.
TEST(AccountCommands, ACancelWhileTheStoreIsBusyEndsTheRunCancelled) {
  AccountFixture f;
  auto busy = f.app->store.write_blocking();
  auto answer = f.connect("onedrive");
  ASSERT_TRUE(f.sign_in_running(DriveProvider::onedrive));
  EXPECT_EQ(f.ok("sync_connect_cancel", {{"drive", "onedrive"}}), nullptr);
  busy.release();
  EXPECT_EQ(answer.get().text, "null");
  EXPECT_TRUE(f.opener->opened().empty());
  EXPECT_EQ(f.account_events(), 2) << "when the sign-in starts and when it ends";
  EXPECT_EQ(f.sent(), std::vector<SyncMessage>{kConnectedOneDrive});
}

TEST(AccountCommands, DisconnectEndsARunningSignIn) {
  AccountFixture f;
  auto waiting = f.connect("drive");
  const std::string url = f.opened(0);
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(f.ok("sync_disconnect", {{"drive", "drive"}}), nullptr);
  EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.get().text, "null");
  (void)testing::FakeBrowser::get(url, true);  // too late: nothing is kept
  EXPECT_EQ(f.state_of("drive"), nlohmann::json({{"state", "notConnected"}}));
  EXPECT_EQ(f.servers.exchanges, 0);
}

TEST(AccountCommands, DisconnectTurnsTheStacksOffAndForgetsTheAccount) {
  AccountFixture f;
  auto answer = f.connect("onedrive");
  (void)testing::FakeBrowser::get(f.opened(0), true);
  ASSERT_EQ(answer.get().text, "null");
  const std::string stack = f.first_stack();
  f.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "onedrive"}}}});
  auto& status = f.worker->shared->status;
  ASSERT_TRUE(status_set_listing(status, Drive::onedrive, status_listing_generation(status, Drive::onedrive), {}));
  f.shell->clear_events();

  EXPECT_EQ(f.ok("sync_disconnect", {{"drive", "onedrive"}}), nullptr);
  EXPECT_EQ(f.ok("stack_get", {{"id", stack}})["sync"], "off");
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "notConnected"}}));
  EXPECT_TRUE(*f.app->sync_interrupt);
  std::vector<std::string> areas;
  for (const auto& c : f.changes()) areas.push_back(c.substr(0, c.find(':')));
  EXPECT_EQ(areas, (std::vector<std::string>{"stacks", "accounts", "sync"}));
  EXPECT_EQ(f.ok("sync_status")["onDrive"][1]["looking"], true) << "the drive's listing went";
  // No account saved: the delete finds nothing and counts as done.
  EXPECT_EQ(f.ok("sync_disconnect", {{"drive", "onedrive"}}), nullptr);
}

}  // namespace
}  // namespace quillory::desktop
