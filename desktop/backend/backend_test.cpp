// The back end with sync: the accounts and the worker are registered at
// start, the page's commands reach the worker's status, and shutdown stops
// the worker.
#include "core/json/value/json_value.h"
#include "desktop/backend/backend.h"

#include <gtest/gtest.h>

#include "core/store/query.h"
#include "core/store/test_store.h"
#include "core/sync/files/sync_paths.h"
#include "desktop/accounts/saved_accounts.h"
#include "desktop/app/accessors.h"
#include "desktop/clipboard/clipboard_secret.h"
#include "desktop/commands/claude/selection_hand_over.h"
#include "desktop/drives/testing/fake_google_drive.h"
#include "desktop/drives/testing/fake_token_endpoint.h"
#include "desktop/drives/testing/fast_durations.h"
#include "desktop/drives/testing/memory_credentials.h"
#include "desktop/open_note/open_note.h"
#include "desktop/pipe/pipe_test_client.h"
#include "desktop/pipe/wire/pipe_wire.h"
#include "desktop/platform/headless/headless_shell.h"

namespace quillory::desktop {
namespace {

TEST(BackendSync, TheWorkerStartsWithTheBackEndAndAStacksNewDriveShowsInTheStatus) {
  TempDir dir;
  auto shell = std::make_shared<platform::HeadlessShell>();
  Backend backend;
  shell->set_handler(backend.invoke_handler());
  auto accounts = std::make_shared<Accounts>(oauth_providers(ServiceSettings{}),
                                             std::make_shared<testing::MemoryCredentials>());
  backend.start(dir.path() / "Quillory" / "quillory.db", shell, {}, MachineIdentity{"tag", "Desk"},
                SyncSetup{accounts, drive_factory_settings(ServiceSettings{})});
  ASSERT_TRUE(backend.handle()->state<SyncWorker>());
  EXPECT_EQ(backend.handle()->state<Accounts>(), accounts);

  auto answer = [&](std::string command, nlohmann::json args) {
    auto a = shell->invoke("main", std::move(command), args.dump());
    EXPECT_EQ(a.kind, platform::Answer::Kind::value) << a.text;
    return a.kind == platform::Answer::Kind::value ? nlohmann::json::parse(a.text) : nlohmann::json();
  };
  const std::string stack = answer("stack_list", {{"includeArchived", false}})[0]["id"];
  answer("stack_update", {{"id", stack}, {"patch", {{"sync", "onedrive"}}}});
  // No saved account: the worker marks the stack signIn (or the status shows
  // the drive's account state once the worker has run).
  bool sign_in = false;
  for (int i = 0; i < 200 && !sign_in; ++i) {
    sign_in = answer("sync_status", nlohmann::json::object())["stacks"][0]["state"] == "signIn";
    if (!sign_in) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(sign_in);
  EXPECT_TRUE(answer("sync_now", nlohmann::json::object()).is_null());
  const auto start = std::chrono::steady_clock::now();
  backend.shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(BackendClaude, TheSocketServesTheDataFolderUntilShutdown) {
  TempDir dir;
  const auto run = dir.path() / "run";
  std::filesystem::create_directory(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  auto shell = std::make_shared<platform::HeadlessShell>();
  Backend backend;
  shell->set_handler(backend.invoke_handler());
  backend.start(dir.path() / "Quillory" / "quillory.db", shell);
  ::unsetenv("XDG_RUNTIME_DIR");
  // What a request hands to the main window has its place before the socket serves.
  EXPECT_TRUE(backend.handle()->state<SelectionHandOver>());
  EXPECT_TRUE(backend.handle()->state<PendingOpenNote>());
  // The OS-lock watcher is the set-up's to start, late, after the theme watcher.
  EXPECT_FALSE(backend.os_lock_watched());
  backend.watch_os_lock();
  EXPECT_TRUE(backend.os_lock_watched());
  const auto socket = run / pipe_name_for_data_dir(dir.path() / "Quillory");
  PipeTestClient client(socket);
  auto answer = client.ask(R"({"version":1,"tool":"list_stacks"})");
  ASSERT_TRUE(answer);
  // The connection is off until the user turns it on.
  EXPECT_EQ(nlohmann::json::parse(*answer)["refused"]["code"], "connection_off");
  backend.shutdown();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

// A clipboard that holds what was copied and notes, when the exit clears it,
// whether the Vault was still unlocked and the store still open.
class ExitClipboard final : public platform::Clipboard {
 public:
  std::function<std::pair<bool, bool>()> look;  // (Vault unlocked, store open)
  std::optional<std::string> text;
  std::vector<std::pair<bool, bool>> seen_at_clear;

  bool write_secret_text(std::string_view t) override {
    text = std::string(t);
    return true;
  }
  ClearOutcome clear_if_same(const std::function<bool(std::string_view)>& matches) override {
    seen_at_clear.push_back(look());
    if (!text || !matches(*text)) return ClearOutcome::left_alone;
    text.reset();
    return ClearOutcome::cleared;
  }
};

TEST(BackendExit, LocksTheVaultThenClearsACopiedSecretWhileTheStoreIsStillOpen) {
  TempDir dir;
  auto shell = std::make_shared<platform::HeadlessShell>();
  Backend backend;
  shell->set_handler(backend.invoke_handler());
  backend.start(dir.path() / "Quillory" / "quillory.db", shell);
  auto clipboard = std::make_shared<ExitClipboard>();
  backend.set_shell_services(clipboard, nullptr);
  auto app = backend.app();
  ASSERT_TRUE(app);
  std::shared_ptr<const VaultSession> session =
      vault_session_new(SecretBytes(32), std::string(32, 'a'), time_now_ms(), 15);
  {
    std::lock_guard lock(app->vault_mutex);
    app->vault.session = session;
    app->vault.unlock_minutes = 15;
  }
  ASSERT_TRUE(clipboard_copy_secret(*app, *clipboard, *session, "hunter2", time_now_ms()));
  clipboard->look = [app, session] {
    auto read = app->store.read_blocking();
    return std::pair{vault_is_unlocked(*session), read.store() != nullptr};
  };

  backend.shutdown();
  ASSERT_EQ(clipboard->seen_at_clear.size(), 1u) << "the pending secret is cleared once, at exit";
  EXPECT_EQ(clipboard->seen_at_clear[0], std::pair(false, true)) << "Vault locked first, store still open";
  EXPECT_FALSE(clipboard->text);
  EXPECT_FALSE(app->clipboard_clear);
  bool locked_for_exit = false;
  for (const auto& e : shell->events("main")) {
    locked_for_exit |= e.name == "vault-locked" && nlohmann::json::parse(e.payload)["reason"] == "exit";
  }
  EXPECT_TRUE(locked_for_exit);
}

// Two PCs, each a back end with its own store, worker thread and headless
// shell, and one in-memory Google Drive: what one writes the other gets,
// driven only by the page's commands.
class TwoPcs : public ::testing::Test {
 protected:
  struct Pc {
    TempDir dir;
    std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
    Backend backend;

    platform::Answer call(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
      return shell->invoke("main", std::move(command), args.dump());
    }
    nlohmann::json ok(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
      auto a = call(command, args);
      EXPECT_EQ(a.kind, platform::Answer::Kind::value) << command << ": " << a.text;
      return a.kind == platform::Answer::Kind::value ? nlohmann::json::parse(a.text) : nlohmann::json();
    }
    // The stack's state in sync_status; null when it is not listed.
    nlohmann::json state_of(const std::string& stack) {
      const auto status = ok("sync_status");
      for (const auto& row : status["stacks"]) {
        if (row["stackId"] == stack) return row["state"];
      }
      return nullptr;
    }
  };

  void SetUp() override {
    tokens.accept("refresh");
    services.google_client_id = "g";
    services.google_token_endpoint = tokens.url();
    services.google_api_base = google.base();
  }
  void TearDown() override {
    for (auto& pc : pcs) pc->backend.shutdown();
  }

  // A PC with the machine tag `tag`; given `seed`, its store starts as a
  // copy of that file.
  Pc& add_pc(const char* tag, const std::optional<std::filesystem::path>& seed = std::nullopt) {
    Pc& pc = *pcs.emplace_back(std::make_unique<Pc>());
    if (seed) {
      std::filesystem::create_directories(pc.dir.path() / "Quillory");
      std::filesystem::copy_file(*seed, pc.dir.path() / "Quillory" / "quillory.db");
    }
    pc.shell->set_handler(pc.backend.invoke_handler());
    auto settings = drive_factory_settings(services);
    settings.google.http.durations = testing::fast_durations();
    pc.backend.start(pc.dir.path() / "Quillory" / "quillory.db", pc.shell, {}, MachineIdentity{tag, tag},
                     SyncSetup{std::make_shared<Accounts>(oauth_providers(services), credentials), settings});
    auto device = app_read(*pc.backend.app(), [](const Store& s) -> Result<std::string> { return s.device_id(); });
    EXPECT_TRUE(device);
    if (device) {
      EXPECT_EQ(account_saved_write(*credentials, *device, DriveProvider::google_drive,
                                    SavedAccount{.account = "me", .refresh = SecretText("refresh")}),
                SavedWrite::done);
    }
    return pc;
  }

  static std::string device_of(Pc& pc) {
    auto id = app_read(*pc.backend.app(), [](const Store& s) -> Result<std::string> { return s.device_id(); });
    return id ? *id : std::string();
  }

  // Polls until `done` holds: 4 s at most, below the 5 s wait after a
  // change, so only Sync now can have started the runs.
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 160; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
  }

  testing::FakeGoogleDrive google;
  testing::FakeTokenEndpoint tokens{"g", std::nullopt};
  ServiceSettings services;
  std::shared_ptr<testing::MemoryCredentials> credentials = std::make_shared<testing::MemoryCredentials>();
  std::vector<std::unique_ptr<Pc>> pcs;
};

TEST_F(TwoPcs, TwoStoresConvergeThroughTheirWorkersOnSyncNow) {
  Pc& a = add_pc("tag-a");
  Pc& b = add_pc("tag-b");
  const std::string stack = a.ok("stack_list", {{"includeArchived", false}})[0]["id"];
  const std::string from_a =
      a.ok("note_create", {{"stackId", stack}, {"new", {{"html", "<p>alpha</p>"}, {"hashtags", false}}}})["id"];
  a.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "drive"}}}});
  EXPECT_TRUE(a.ok("sync_now").is_null());
  ASSERT_TRUE(eventually([&] { return a.state_of(stack) == "synced"; })) << a.state_of(stack);

  // B sees the stack in the drive's listing and joins it.
  b.ok("sync_panel", {{"open", true}});
  ASSERT_TRUE(eventually([&] {
    const auto status = b.ok("sync_status");
    for (const auto& offered : status["onDrive"][0]["stacks"]) {
      if (offered["stackId"] == stack) return true;
    }
    return false;
  }));
  EXPECT_EQ(b.ok("sync_add", {{"drive", "drive"}, {"stackId", stack}})["id"], stack);
  EXPECT_TRUE(b.ok("sync_now").is_null());
  ASSERT_TRUE(eventually([&] { return b.call("note_get", {{"id", from_a}}).kind == platform::Answer::Kind::value; }));
  EXPECT_NE(b.ok("note_get", {{"id", from_a}}).dump().find("alpha"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return b.state_of(stack) == "synced"; })) << b.state_of(stack);

  // And back: B's note reaches A.
  const std::string from_b =
      b.ok("note_create", {{"stackId", stack}, {"new", {{"html", "<p>beta</p>"}, {"hashtags", false}}}})["id"];
  EXPECT_TRUE(b.ok("sync_now").is_null());
  ASSERT_TRUE(eventually([&] {
    (void)a.ok("sync_now");
    return a.call("note_get", {{"id", from_b}}).kind == platform::Answer::Kind::value;
  }));
  EXPECT_NE(a.ok("note_get", {{"id", from_b}}).dump().find("beta"), std::string::npos);
}

// A copy of a store (the same machine, so the same device id) meets what its
// original wrote since, and a file of a newer program stops the original:
// each shows in sync_status.
TEST_F(TwoPcs, ACopiedStoreAndAFileOfANewerProgramShowInSyncStatus) {
  Pc& a = add_pc("tag-a");
  const std::string stack = a.ok("stack_list", {{"includeArchived", false}})[0]["id"];
  a.ok("note_create", {{"stackId", stack}, {"new", {{"html", "<p>one</p>"}, {"hashtags", false}}}});
  a.ok("stack_update", {{"id", stack}, {"patch", {{"sync", "drive"}}}});
  a.ok("sync_now");
  ASSERT_TRUE(eventually([&] { return a.state_of(stack) == "synced"; }));
  TempDir held;
  const auto seed = held.path() / "copy.db";
  ASSERT_TRUE(app_read(*a.backend.app(), [&](const Store& s) {
    return store_read(s, [&](Connection& c) { return core_result(execute(c, "VACUUM INTO ?1", {seed.string()})); });
  }));
  const auto files = google.size();
  a.ok("note_create", {{"stackId", stack}, {"new", {{"html", "<p>two</p>"}, {"hashtags", false}}}});
  a.ok("sync_now");
  ASSERT_TRUE(eventually([&] { return google.size() > files && a.ok("sync_status")["running"] == false; }));

  Pc& copy = add_pc("tag-a", seed);
  ASSERT_EQ(device_of(copy), device_of(a));
  const auto before = google.size();
  copy.ok("sync_now");
  EXPECT_TRUE(eventually([&] { return copy.state_of(stack) == "signIn"; })) << copy.state_of(stack);
  EXPECT_NE(device_of(copy), device_of(a));
  EXPECT_EQ(google.size(), before) << "the copy wrote nothing";

  const auto own = sync_path_device_folder(stack, device_of(a));
  ASSERT_TRUE(own);
  const auto parent = google.item(google.folder_at("Quillory/" + *own));
  ASSERT_TRUE(parent && !parent->parents.empty());
  (void)google.add_file("head.json", google.add_folder("01J00000000000000000000PCB", parent->parents[0]),
                        R"({"fmt":2})");
  a.ok("sync_now");
  EXPECT_TRUE(eventually([&] { return a.state_of(stack) == "tooNew"; })) << a.state_of(stack);
}

}  // namespace
}  // namespace quillory::desktop
