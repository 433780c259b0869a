// The browser sign-in through the headless shell's invoke with the accounts
// in the real keyring: gnome-keyring-daemon in a private D-Bus session. What
// the sign-in keeps is read back by a new store client, as after a restart.
#include <gtest/gtest.h>

#include "desktop/accounts/saved_accounts.h"
#include "desktop/commands/accounts/account_commands_test_fixture.h"
#include "desktop/native/hello/private_session_test_support.h"
#include "desktop/platform/secrets/credential_store.h"

namespace quillory::desktop {
namespace {

using native::testing::PrivateSessionEnvironment;
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);

struct KeyringSignIn : ::testing::Test {
  void SetUp() override {
    if (!PrivateSessionEnvironment::session().start_keyring()) GTEST_SKIP() << PrivateSessionEnvironment::session().why();
  }
  // A client of the keyring of its own, under this test's service name.
  static std::shared_ptr<SecretServiceCredentials> keyring() {
    return std::make_shared<SecretServiceCredentials>(
        "com.tallowmere.quillory.test." + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  // The fixture over this test's keyring; the profile names the account in
  // both providers' forms.
  static std::unique_ptr<AccountFixture> fixture() {
    auto f = std::make_unique<AccountFixture>(std::chrono::seconds(20), true, keyring());
    f->servers.profile = R"({"user":{"emailAddress":"user@example.com"},"mail":"user@example.com"})";
    return f;
  }
  static std::optional<SavedAccount> kept(AccountFixture& f, DriveProvider p) {
    auto saved = account_saved_read(*keyring(), f.value_of_device(), p);
    EXPECT_TRUE(saved);
    return saved ? std::move(*saved) : std::nullopt;
  }
  static void sign_in(AccountFixture& f, const char* drive) {
    auto answer = f.connect(drive);
    const std::string url = f.opened(0);
    ASSERT_FALSE(url.empty());
    EXPECT_EQ(testing::FakeBrowser::get(url, true), 200);
    EXPECT_EQ(answer.get().text, "null");
  }
};

TEST_F(KeyringSignIn, TheSignedInAccountIsKeptAndServesANewStart) {
  auto made = fixture();
  AccountFixture& f = *made;
  sign_in(f, "onedrive");
  auto saved = kept(f, DriveProvider::onedrive);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->account, "user@example.com");
  EXPECT_EQ(saved->refresh.view(), "refresh-token");
  EXPECT_FALSE(kept(f, DriveProvider::google_drive)) << "only the drive signed in to";

  // A new start: accounts over a new keyring client renew from what was kept.
  Accounts fresh({f.servers.provider(DriveProvider::google_drive), f.servers.provider(DriveProvider::onedrive)},
                 keyring());
  auto token = fresh.token(DriveProvider::onedrive, f.value_of_device());
  ASSERT_TRUE(token);
  EXPECT_EQ(token->view(), "access-2");
  EXPECT_EQ(f.state_of("onedrive"), nlohmann::json({{"state", "connected"}, {"account", "user@example.com"}}));
}

// A sign-in that ends without a refresh token, or is refused, keeps nothing.
TEST_F(KeyringSignIn, ASignInThatEndsWithoutARefreshTokenKeepsNothing) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "no refresh token");
    auto made = fixture();
  AccountFixture& f = *made;
    if (refused) {
      f.servers.browser_error = "access_denied";
    } else {
      f.servers.give_refresh_token = false;
    }
    auto answer = f.connect("drive");
    (void)testing::FakeBrowser::get(f.opened(0), true);
    const auto done = answer.get();
    EXPECT_EQ(done.kind, platform::Answer::Kind::error);
    EXPECT_NE(done.text.find(refused ? "sign_in_refused" : "didn't let Quillory stay signed in"), std::string::npos)
        << done.text;
    EXPECT_FALSE(kept(f, DriveProvider::google_drive));
    EXPECT_EQ(f.state_of("drive"), nlohmann::json({{"state", "notConnected"}}));
  }
}

TEST_F(KeyringSignIn, DisconnectRemovesTheKeptAccount) {
  auto made = fixture();
  AccountFixture& f = *made;
  sign_in(f, "drive");
  ASSERT_TRUE(kept(f, DriveProvider::google_drive));
  EXPECT_EQ(f.ok("sync_disconnect", {{"drive", "drive"}}), nullptr);
  EXPECT_FALSE(kept(f, DriveProvider::google_drive));
  EXPECT_EQ(f.state_of("drive"), nlohmann::json({{"state", "notConnected"}}));
  // A new start finds no account either.
  Accounts fresh({f.servers.provider(DriveProvider::google_drive), f.servers.provider(DriveProvider::onedrive)},
                 keyring());
  EXPECT_FALSE(fresh.token(DriveProvider::google_drive, f.value_of_device()));
}

}  // namespace
}  // namespace quillory::desktop
