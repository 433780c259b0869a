// Test support: an AppState over a store in a temporary folder, its events
// recorded by a headless shell.
#pragma once

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "core/store/test_store.h"
#include "desktop/app/app_state.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

struct AppFixture {
  TempDir dir;
  Runtime runtime{2, 4};
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppState> app;
  std::atomic<int> wakes{0};

  // `db`: the database path; by default <temp>/Quillory/quillory.db.
  // `identity`: this PC's, by default none (no tag, no computer name).
  explicit AppFixture(std::optional<std::optional<std::filesystem::path>> db = std::nullopt,
                      MachineIdentity identity = {}) {
    std::optional<std::filesystem::path> path = db ? *db : std::optional(dir.path() / "Quillory" / "quillory.db");
    app = app_state_new(runtime, path, std::make_shared<EventSink>(shell), std::move(identity));
    app->sync_wake_set([this] { ++wakes; });
  }
  ~AppFixture() { runtime.stop(); }

  // Runs `f` on the blocking pool and waits (the store slot refuses async threads).
  template <class F>
  auto blocking(F f) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto fut = task.get_future();
    asio::post(runtime.pool(), [&task] { task(); });
    return fut.get();
  }
};

}  // namespace quillory::desktop
