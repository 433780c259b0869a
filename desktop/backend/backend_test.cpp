// The back end with sync: the accounts and the worker are registered at
// start, the page's commands reach the worker's status, and shutdown stops
// the worker.
#include "desktop/backend/backend.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/store/test_store.h"
#include "desktop/drives/testing/memory_credentials.h"
#include "desktop/commands/claude/selection_hand_over.h"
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
  EXPECT_TRUE(backend.handle()->state<SelectionHandOver>());
  const auto socket = run / pipe_name_for_data_dir(dir.path() / "Quillory");
  PipeTestClient client(socket);
  auto answer = client.ask(R"({"version":1,"tool":"list_stacks"})");
  ASSERT_TRUE(answer);
  // The connection is off until the user turns it on.
  EXPECT_EQ(nlohmann::json::parse(*answer)["refused"]["code"], "connection_off");
  backend.shutdown();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
}  // namespace quillory::desktop
