/*
 * Tests token caching and refresh, saved accounts, account statuses and the services settings,
 * using a keyring started in a private session and fake token endpoints. A typical test saves a
 * refresh token, tells the fake endpoint to accept or refuse it, calls token(), and then checks
 * the result, the number of requests and the captured log lines. The fixture is built anew for
 * each test, so those counts start at zero. The last test needs neither keyring nor endpoint.
 */
#include "desktop/accounts/accounts.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <future>
#include <thread>

#include "desktop/accounts/account_status.h"
#include "desktop/accounts/saved_accounts.h"
#include "desktop/drives/http/drive_http.h"
#include "desktop/drives/testing/fake_token_endpoint.h"
#include "desktop/logging/log.h"
#include "desktop/native/hello/private_session_test_support.h"
#include "desktop/platform/secrets/credential_store.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {
namespace {

using native::testing::PrivateSessionEnvironment;
// Registered while globals are initialised, before the tests run; GoogleTest takes ownership of
// the object and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateSessionEnvironment);

// The device id that save() uses by default; tests pass other ids to stand for a device with
// nothing saved.
constexpr std::string_view kDevice = "01HZX3K7M9Q2R5T8V1W4Y6A0BC";

// For the tests that send drive requests to a plain http server on this machine.
DriveHttpSettings loopback_settings() {
  DriveHttpSettings s;
  s.loopback_http = true;
  return s;
}

struct AccountsTest : ::testing::Test {
  void SetUp() override {
    // Without a keyring the test is skipped with the reason, and SetUp returns before the store
    // exists; GoogleTest then does not run the test body, which would use a null store.
    if (!PrivateSessionEnvironment::session().start_keyring()) GTEST_SKIP() << PrivateSessionEnvironment::session().why();
    // The running test's name is part of the store's name, so entries left by one test are not
    // found by another.
    store = std::make_shared<SecretServiceCredentials>("com.tallowmere.quillory.test." +
                                                       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }

  // Goes through oauth_providers() so that the array has the order Accounts relies on, with both
  // token endpoints pointing at the fakes.
  std::array<OAuthProvider, 2> providers() {
    ServiceSettings services;
    services.google_client_id = "google-client";
    services.google_client_secret = SecretText("google-secret");
    services.microsoft_client_id = "ms-client";
    services.google_token_endpoint = google.url();
    services.microsoft_token_endpoint = microsoft.url();
    return oauth_providers(services);
  }

  // An ASSERT here leaves only this helper, not the test that called it; a failed save is
  // reported, but the test carries on.
  void save(DriveProvider p, const std::string& refresh, std::string_view device = kDevice) {
    ASSERT_EQ(account_saved_write(*store, device, p, SavedAccount{.account = "me@example.com", .refresh = SecretText(refresh)}),
              SavedWrite::done);
  }

  testing::FakeTokenEndpoint google{"google-client", "google-secret"};
  // This client has no secret, so the expected OneDrive form ends with client_id.
  testing::FakeTokenEndpoint microsoft{"ms-client", std::nullopt};
  std::shared_ptr<SecretServiceCredentials> store;
  LogCapture log;
};

// Covers the key format, the separation by device and provider, and the three outcomes of a read:
// found, absent and unreadable.
TEST_F(AccountsTest, SavedAccountsLiveInTheKeyringPerDeviceAndProvider) {
  EXPECT_EQ(account_user_key(kDevice, DriveProvider::onedrive), std::string(kDevice) + "/onedrive");
  EXPECT_EQ(account_user_key(kDevice, DriveProvider::google_drive), std::string(kDevice) + "/drive");
  auto none = account_saved_read(*store, kDevice, DriveProvider::onedrive);
  ASSERT_TRUE(none);
  // The read itself succeeded; the dereference looks at the inner optional, which is empty when
  // nothing is saved.
  EXPECT_FALSE(*none);
  save(DriveProvider::onedrive, "refresh-1");
  auto read = account_saved_read(*store, kDevice, DriveProvider::onedrive);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->account, "me@example.com");
  EXPECT_EQ((*read)->refresh.view(), "refresh-1");
  EXPECT_FALSE(*account_saved_read(*store, "another-device", DriveProvider::onedrive));
  EXPECT_FALSE(*account_saved_read(*store, kDevice, DriveProvider::google_drive));

  // An account name of 2600 characters is enough to pass the size limit, even with a refresh token
  // of one character.
  const SavedAccount huge{.account = std::string(2600, 'a'), .refresh = SecretText("r")};
  EXPECT_EQ(account_saved_write(*store, kDevice, DriveProvider::onedrive, huge), SavedWrite::too_large);
  const std::string garbage = "not json";
  // Written straight to the store, because account_saved_write() would only produce text that
  // reads back.
  ASSERT_EQ(store->set(account_user_key(kDevice, DriveProvider::google_drive),
                       std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())),
            CredentialWrite::done);
  // No dereference this time: text that does not parse is a failed read, not an absent account.
  EXPECT_FALSE(account_saved_read(*store, kDevice, DriveProvider::google_drive));
  EXPECT_TRUE(store->remove(account_user_key(kDevice, DriveProvider::google_drive)));
  // Removing an entry that is already gone also counts as success, so signing out twice does not
  // report a failure.
  EXPECT_TRUE(store->remove(account_user_key(kDevice, DriveProvider::google_drive)));
}

// Follows one provider through its first refresh, reuse from the slot, rotation and forgetting;
// the numbered access tokens show which refresh each came from.
TEST_F(AccountsTest, TokensAreCachedRefreshedAndRotated) {
  Accounts accounts(providers(), store);
  EXPECT_EQ(accounts.token(DriveProvider::onedrive, kDevice).error(), TokenFailure::no_sign_in);
  // The missing account is noticed before anything is sent.
  EXPECT_EQ(microsoft.requests(), 0);

  save(DriveProvider::onedrive, "refresh-1");
  microsoft.accept("refresh-1");
  microsoft.rotate(true);
  auto first = accounts.token(DriveProvider::onedrive, kDevice);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->view(), "access-1");
  // The same text and a request count still at 1 show that the second call was answered from the
  // slot.
  EXPECT_EQ(accounts.token(DriveProvider::onedrive, kDevice)->view(), "access-1");
  EXPECT_EQ(microsoft.requests(), 1);
  const auto form = microsoft.server().log().front();
  EXPECT_EQ(form.body, "grant_type=refresh_token&refresh_token=refresh-1&client_id=ms-client");
  // The store must hold the rotated token by now, because the next refresh reads it from there.
  EXPECT_EQ((*account_saved_read(*store, kDevice, DriveProvider::onedrive))->refresh.view(), "refresh-rotated-1");

  // Another device's token is not handed out; a refused token is forgotten.
  EXPECT_EQ(accounts.token(DriveProvider::onedrive, "other").error(), TokenFailure::no_sign_in);
  // The call for "other" has already emptied the slot, so this finds nothing to drop.
  accounts.forget(DriveProvider::onedrive, kDevice, "stale");
  microsoft.rotate(false);
  EXPECT_EQ(accounts.token(DriveProvider::onedrive, kDevice)->view(), "access-2");  // the slot was emptied by "other"
  // The text matches the cached token this time, so the slot is emptied and the next call has to
  // refresh.
  accounts.forget(DriveProvider::onedrive, kDevice, "access-2");
  EXPECT_EQ(accounts.token(DriveProvider::onedrive, kDevice)->view(), "access-3");
  // One request each for access-1, access-2 and access-3; the call for the unknown device added
  // none.
  EXPECT_EQ(microsoft.requests(), 3);

  // Google sends its secret last.
  save(DriveProvider::google_drive, "g-refresh");
  google.accept("g-refresh");
  ASSERT_TRUE(accounts.token(DriveProvider::google_drive, kDevice));
  EXPECT_EQ(google.server().log().front().body,
            "grant_type=refresh_token&refresh_token=g-refresh&client_id=google-client&client_secret=google-secret");
}

TEST_F(AccountsTest, LifetimesDecideReuse) {
  AccountsSettings settings;
  // Set explicitly, so the numbers in the table hold whatever the default margin is.
  settings.reuse_margin = std::chrono::seconds(60);
  Accounts accounts(providers(), store, settings);
  save(DriveProvider::onedrive, "refresh-1");
  microsoft.accept("refresh-1");
  struct Case {
    std::optional<std::uint64_t> lifetime;
    bool reused;
  };
  // Each token is about 1.1 seconds old when it is asked for again. A lifetime of 61 leaves 59.9,
  // below the margin of 60, so it is refreshed; 62 leaves 60.9 and is reused. An answer without a
  // lifetime is not reused, and the largest 64-bit value must be capped rather than overflow.
  const Case cases[] = {{61, false}, {62, true}, {std::nullopt, false}, {60, false}, {3600, true},
                        {18446744073709551615ULL, true}};
  for (const auto& c : cases) {
    // Empties the slot whatever the previous row left in it, so the next call fetches a token with
    // this row's lifetime. The inner token() call finishes and releases the slot's lock before
    // forget() takes it.
    accounts.forget(DriveProvider::onedrive, kDevice, accounts.token(DriveProvider::onedrive, kDevice)->view());
    microsoft.set_lifetime(c.lifetime);
    ASSERT_TRUE(accounts.token(DriveProvider::onedrive, kDevice));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Read after the wait, so only a refresh caused by the second call can change the count.
    const int before = microsoft.requests();
    ASSERT_TRUE(accounts.token(DriveProvider::onedrive, kDevice));
    EXPECT_EQ(microsoft.requests() == before, c.reused) << c.lifetime.value_or(0);
  }
}

TEST_F(AccountsTest, RefusalsAndOutagesAreToldApart) {
  Accounts accounts(providers(), store);
  save(DriveProvider::onedrive, "refresh-1");
  // The fake has not been told to accept refresh-1, so it refuses it.
  EXPECT_EQ(accounts.token(DriveProvider::onedrive, kDevice).error(), TokenFailure::refused);
  EXPECT_EQ(log.count("OneDrive: the refresh was refused, so it needs a new sign-in"), 1U);
  EXPECT_TRUE(accounts.has_saved(DriveProvider::onedrive, kDevice));  // the saved sign-in stays
  EXPECT_EQ(accounts.token(DriveProvider::onedrive, kDevice).error(), TokenFailure::refused);
  // A refusal is not remembered: both calls reached the endpoint.
  EXPECT_EQ(microsoft.requests(), 2);

  struct Case {
    testing::FakeAnswer answer;
    TokenFailure failure;
  };
  // The 503 and 429 rows count as unreachable, the latter even though its body says invalid_grant.
  // The error code is matched by exact case, so Invalid_Grant is a plain failure. A redirect, a
  // repeated key, a negative lifetime and an oversized body all fail as well, even with status
  // 200.
  Case cases[] = {
      {testing::FakeAnswer::json(503, "{}"), TokenFailure::unreachable},
      {testing::FakeAnswer::json(429, R"({"error":"invalid_grant"})"), TokenFailure::unreachable},
      {testing::FakeAnswer::json(400, R"({"error":"Invalid_Grant"})"), TokenFailure::other},
      {testing::FakeAnswer::bytes(401, "<html>"), TokenFailure::other},
      {testing::FakeAnswer::status_only(302).with("Location", "https://example.com/"), TokenFailure::other},
      {testing::FakeAnswer::json(200, R"({"access_token":"a","access_token":"a"})"), TokenFailure::other},
      {testing::FakeAnswer::json(200, R"({"expires_in":-1,"access_token":"a"})"), TokenFailure::other},
      {testing::FakeAnswer::json(200, std::string(2 * 1024 * 1024, ' ')), TokenFailure::other},
  };
  for (auto& c : cases) {
    microsoft.server().script("POST /token", std::move(c.answer));
    EXPECT_EQ(accounts.token(DriveProvider::onedrive, kDevice).error(), c.failure);
  }
  // The two unreachable rows log a different line and do not count here.
  EXPECT_GE(log.count("OneDrive: the refresh failed"), 5U);

  ServiceSettings none;
  // Shares the store that still holds refresh-1, so the failure comes from the missing client id
  // and not from a missing account.
  Accounts without_client(oauth_providers(none), store);
  EXPECT_EQ(without_client.token(DriveProvider::onedrive, kDevice).error(), TokenFailure::no_client);
}

TEST_F(AccountsTest, TokensOutsideTheBearerGrammarAreRefusedAndReachNoRequest) {
  auto accounts = std::make_shared<Accounts>(providers(), store);
  save(DriveProvider::onedrive, "refresh-1");
  microsoft.accept("refresh-1");
  // The JSON escapes decode to real line breaks, which would split an Authorization header. The
  // third answer has a usable access token, but its bad refresh token makes the whole answer fail.
  const char* answers[] = {
      R"({"access_token":"tok\r\nX-Evil: injected","expires_in":3600})",
      R"({"access_token":"tok en","expires_in":3600})",
      R"({"access_token":"access","refresh_token":"r\nX-Evil: injected","expires_in":3600})",
  };
  testing::LoopbackServer drive([](const testing::FakeRequest&) { return testing::FakeAnswer::json(200, "{}"); });
  DriveHttp http(DriveProvider::onedrive, accounts, std::string(kDevice), loopback_settings());
  for (const char* answer : answers) {
    microsoft.server().script("POST /token", testing::FakeAnswer::json(200, answer));
    // Takes its token from accounts through http, so the failed refresh surfaces as a failed list.
    auto sent = drive_send_authorized(http, DriveOp::list, AnswerKind::json,
                                      [&] { return HttpRequest::make("GET", drive.base() + "/x"); });
    EXPECT_EQ(sent.error(), DriveError::failed("OneDrive: list failed")) << answer;
  }
  EXPECT_TRUE(drive.log().empty());
  EXPECT_EQ(log.count("OneDrive: the refresh failed"), 3U);
  // The refresh token with the line break was not saved over the good one.
  EXPECT_EQ((*account_saved_read(*store, kDevice, DriveProvider::onedrive))->refresh.view(), "refresh-1");
  // Nothing from the bad answers was cached either; this call refreshes normally.
  EXPECT_EQ(accounts->token(DriveProvider::onedrive, kDevice)->view(), "access-1");
}

TEST_F(AccountsTest, ErrorsThatWantTheUserBackCountAsARefusedSignIn) {
  auto accounts = std::make_shared<Accounts>(providers(), store);
  save(DriveProvider::onedrive, "refresh-1");
  microsoft.accept("refresh-1");
  testing::LoopbackServer drive([](const testing::FakeRequest&) { return testing::FakeAnswer::json(200, "{}"); });
  DriveHttp http(DriveProvider::onedrive, accounts, std::string(kDevice), loopback_settings());
  // Each of these codes asks for the user to sign in again, so all four must end as refused, both
  // from token() and from a drive request.
  for (const char* error : {"interaction_required", "consent_required", "login_required", "invalid_grant"}) {
    microsoft.refuse_with(error);
    EXPECT_EQ(accounts->token(DriveProvider::onedrive, kDevice).error(), TokenFailure::refused) << error;
    auto sent = drive_send_authorized(http, DriveOp::list, AnswerKind::json,
                                      [&] { return HttpRequest::make("GET", drive.base() + "/x"); });
    EXPECT_EQ(sent.error(), DriveError::sign_in_refused()) << error;
  }
  // Four codes with two refreshes each, one by the direct call and one by the drive request, make
  // 8; only the drive request logs the line counted next, which makes 4.
  EXPECT_EQ(log.count("OneDrive: the refresh was refused, so it needs a new sign-in"), 8U);
  EXPECT_EQ(log.count("OneDrive: list needs a new sign-in"), 4U);
  EXPECT_TRUE(drive.log().empty());
  EXPECT_TRUE(accounts->has_saved(DriveProvider::onedrive, kDevice));  // the saved sign-in stays
  // An error outside that group is an ordinary failure and does not ask for a new sign-in.
  microsoft.refuse_with("temporarily_unavailable");
  EXPECT_EQ(accounts->token(DriveProvider::onedrive, kDevice).error(), TokenFailure::other);
  microsoft.refuse_with(std::nullopt);
  // Works with the refresh token saved at the start, since no refusal removed it.
  EXPECT_TRUE(accounts->token(DriveProvider::onedrive, kDevice));
}

TEST_F(AccountsTest, OneRefreshAtATimeAndNoneOnTheRuntime) {
  auto accounts = std::make_shared<Accounts>(providers(), store);
  save(DriveProvider::onedrive, "refresh-1");
  microsoft.accept("refresh-1");
  // Keeps the first refresh running long enough for the other threads to arrive and wait on the
  // slot.
  microsoft.set_delay(std::chrono::milliseconds(200));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (accounts->token(DriveProvider::onedrive, kDevice)) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 4);
  // One thread refreshed; the other three found its token in the slot once they got the lock.
  EXPECT_EQ(microsoft.requests(), 1);
  EXPECT_EQ(microsoft.most_at_once(), 1);

  Runtime rt(1, 1);
  std::promise<bool> refused;
  // A reusable token is in the slot by now, so this failure can only come from the check for
  // runtime threads. Waiting on the future keeps the captured locals alive until the task has
  // answered.
  asio::post(rt.pool(), [&] { refused.set_value(!accounts->token(DriveProvider::onedrive, kDevice).has_value()); });
  EXPECT_TRUE(refused.get_future().get());
}

TEST_F(AccountsTest, SecretsReachNoLogLine) {
  Accounts accounts(providers(), store);
  save(DriveProvider::onedrive, "refresh-secret-1");
  microsoft.accept("refresh-secret-1");
  ASSERT_TRUE(accounts.token(DriveProvider::onedrive, kDevice));
  // Together with forget(), this makes the next call refresh and be refused, so that there is a
  // log line to examine.
  microsoft.revoke("refresh-secret-1");
  accounts.forget(DriveProvider::onedrive, kDevice, "access-1");
  (void)accounts.token(DriveProvider::onedrive, kDevice);
  // Without any captured line the loop below would pass without checking anything.
  ASSERT_FALSE(log.lines().empty());
  for (const auto& l : log.lines()) {
    for (const char* secret : {"refresh-secret-1", "access-1", "google-secret"}) {
      EXPECT_EQ(l.find(secret), std::string::npos) << l;
    }
  }
}

TEST_F(AccountsTest, StatusesShowSignInsAndSavedAccounts) {
  Accounts accounts(providers(), store);
  save(DriveProvider::onedrive, "refresh-1");
  // Google Drive comes first and has nothing saved; OneDrive has the account from save().
  auto statuses = account_statuses(accounts, kDevice);
  ASSERT_EQ(statuses.size(), 2U);
  EXPECT_EQ(statuses[0].drive, Drive::drive);
  EXPECT_TRUE(std::holds_alternative<AccountNotConnected>(statuses[0].status));
  ASSERT_TRUE(std::holds_alternative<AccountConnected>(statuses[1].status));
  EXPECT_EQ(std::get<AccountConnected>(statuses[1].status).account, "me@example.com");

  auto [first, first_cancel] = accounts.sign_ins().begin(DriveProvider::google_drive);
  EXPECT_TRUE(std::holds_alternative<AccountWaiting>(account_status(accounts, DriveProvider::google_drive, kDevice)));
  auto [second, second_cancel] = accounts.sign_ins().begin(DriveProvider::google_drive);
  EXPECT_GT(second, first);
  EXPECT_TRUE(first_cancel->is_set());  // a second sign-in ends the first
  // The first sign-in's number no longer matches, so a late release must not end the second one.
  accounts.sign_ins().release(DriveProvider::google_drive, first);  // no longer its slot
  EXPECT_TRUE(accounts.sign_ins().running(DriveProvider::google_drive));
  accounts.sign_ins().cancel(DriveProvider::google_drive);
  // A wait of zero only asks whether the signal is already set.
  EXPECT_TRUE(second_cancel->wait_for(std::chrono::milliseconds(0)));
  EXPECT_FALSE(accounts.sign_ins().running(DriveProvider::google_drive));

  // No sign-in is running any more, so the status now depends on the store, where this text cannot
  // be parsed.
  const std::string garbage = "{";
  ASSERT_EQ(store->set(account_user_key(kDevice, DriveProvider::google_drive),
                       std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())),
            CredentialWrite::done);
  EXPECT_TRUE(std::holds_alternative<AccountNotConnected>(account_status(accounts, DriveProvider::google_drive, kDevice)));
  EXPECT_EQ(log.count("Google Drive: its sign-in could not be read"), 1U);
}

TEST(ServicesJson, NothingIsBuiltInAndOverridesNeedTheirBuild) {
  // The second argument decides whether the file may replace a provider's endpoint; the calls
  // below pass the same text with false and with true.
  auto empty = services_from_json("{}", true);
  ASSERT_TRUE(empty);
  const auto providers = oauth_providers(*empty);
  EXPECT_FALSE(providers[0].client.client_id);
  EXPECT_FALSE(providers[0].client.client_secret);
  EXPECT_FALSE(providers[1].client.client_id);
  EXPECT_TRUE(providers[1].token_endpoint.starts_with("https://"));

  const char* text = R"({"googleClientId":"g","googleClientSecret":"s","microsoftClientId":"m",
                         "microsoftTokenEndpoint":"http://127.0.0.1:9/token","unknown":1})";
  auto release = services_from_json(text, false);
  ASSERT_TRUE(release);
  // With false the http address in the text is ignored and the usual endpoint stays, while the
  // client ids and the secret are still taken. The unknown key does no harm.
  EXPECT_TRUE(oauth_providers(*release)[1].token_endpoint.starts_with("https://login.microsoftonline.com/"));
  EXPECT_EQ(oauth_providers(*release)[0].client.client_secret->view(), "s");
  EXPECT_FALSE(oauth_providers(*release)[1].client.client_secret);
  auto development = services_from_json(text, true);
  EXPECT_EQ(oauth_providers(*development)[1].token_endpoint, "http://127.0.0.1:9/token");
  // A known key with a value of the wrong type fails the whole text.
  EXPECT_FALSE(services_from_json(R"({"googleClientId":3})", true));
  // A file that does not exist is not an error.
  EXPECT_TRUE(read_services_json("/nonexistent/services.json", true));
}

}  // namespace
}  // namespace quillory::desktop
