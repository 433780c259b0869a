// A command fixture for the drive account commands: the browser sign-in
// against a provider faked on loopback (a fake browser follows the address
// the headless opener recorded), the saved accounts in the given credential
// store (in memory unless the test gives one), and a worker handle whose
// channel the test reads.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "desktop/accounts/accounts.h"
#include "desktop/accounts/oauth/fake_authorization_fixture.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/drives/testing/memory_credentials.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

struct AccountFixture : CommandFixture {
  testing::FakeAuthorization servers;
  std::shared_ptr<CredentialStore> credentials;
  std::shared_ptr<platform::HeadlessOpener> opener = std::make_shared<platform::HeadlessOpener>();
  std::shared_ptr<SyncWorker> worker = std::make_shared<SyncWorker>();
  std::shared_ptr<Accounts> accounts;

  explicit AccountFixture(std::chrono::milliseconds timeout = std::chrono::seconds(20), bool with_client = true,
                          std::shared_ptr<CredentialStore> store = std::make_shared<testing::MemoryCredentials>())
      : credentials(std::move(store)) {
    std::array<OAuthProvider, 2> providers{servers.provider(DriveProvider::google_drive),
                                           servers.provider(DriveProvider::onedrive)};
    if (!with_client) {
      for (auto& p : providers) p.client.client_id.reset();
    }
    AccountsSettings settings;
    settings.sign_in_timeout = timeout;
    accounts = std::make_shared<Accounts>(std::move(providers), credentials, settings);
    worker->shared = std::make_shared<SyncWorkerShared>();
    ctx->handle()->manage(worker);
    ctx->handle()->manage(accounts);
    ctx->handle()->manage<platform::Opener>(opener);
  }
  std::future<platform::Answer> connect(const char* drive) {
    return std::async(std::launch::async, [this, d = std::string(drive)] { return call("sync_connect", {{"drive", d}}); });
  }
  // The address the n-th sign-in opened, once it is there.
  std::string opened(std::size_t n) {
    for (int i = 0; i < 2000 && opener->opened().size() <= n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return opener->opened().size() > n ? opener->opened()[n].url : std::string();
  }
  // Whether the provider's sign-in runs, once it does (10 seconds at most).
  bool sign_in_running(DriveProvider provider) {
    for (int i = 0; i < 2000 && !accounts->sign_ins().running(provider); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return accounts->sign_ins().running(provider);
  }
  nlohmann::json state_of(const char* drive) {
    for (const auto& entry : ok("sync_accounts")) {
      if (entry["drive"] == drive) return entry["status"];
    }
    return nullptr;
  }
  std::vector<SyncMessage> sent() {
    std::vector<SyncMessage> out;
    for (auto r = worker->shared->channel.try_recv(); r.status == RecvStatus::message; r = worker->shared->channel.try_recv()) {
      out.push_back(r.message);
    }
    return out;
  }
  std::string value_of_device() {
    auto id = blocking([&] { return app_read(*app, [](const Store& s) -> Result<std::string> { return s.device_id(); }); });
    return id ? *id : std::string();
  }
  int account_events() {
    int n = 0;
    for (const auto& c : changes()) n += c.starts_with("accounts:") ? 1 : 0;
    return n;
  }
};

}  // namespace quillory::desktop
