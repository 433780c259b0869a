// For the Claude socket's benchmarks: a fresh store with the Claude
// connection on and every stack shown to Claude, served on Claude's socket in
// a private runtime folder (`run`), as the program serves it.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/settings/general_settings.h"
#include "core/store/query.h"
#include "core/store/test_store.h"
#include "desktop/app/accessors.h"
#include "desktop/pipe/pipe_server.h"
#include "desktop/pipe/pipe_test_client.h"
#include "desktop/runtime/runtime.h"

namespace quillory::bench {

struct ClaudeSocketStore {
  TempDir dir;
  desktop::Runtime runtime{2, 8};
  std::shared_ptr<desktop::AppState> app;
  std::shared_ptr<desktop::AppHandle> handle = std::make_shared<desktop::AppHandle>(runtime);
  std::filesystem::path data_dir = dir.path() / "Quillory";
  std::filesystem::path run = dir.path() / "run";
  std::shared_ptr<desktop::PipeServer> server;

  ClaudeSocketStore() {
    std::filesystem::create_directory(run);
    ::chmod(run.c_str(), 0700);
    app = desktop::app_state_new(runtime, data_dir / "quillory.db", std::make_shared<desktop::EventSink>(nullptr), {});
    handle->manage(app);
    auto on = desktop::app_read(*app, [](const Store& s) -> Status {
      GeneralSettingsPatch patch;
      patch.claude_connection = true;
      QUILLORY_TRY(general_settings_set(s, patch));
      return store_write(s, [](Connection& c) -> Status {
        QUILLORY_TRY(execute(c, "UPDATE stacks SET claude = 1", {}));
        return {};
      });
    });
    if (!on) std::abort();
    server = desktop::pipe_start(handle, data_dir, desktop::PipeSettings{.runtime_dir = run});
    if (!server) std::abort();
  }
  ClaudeSocketStore(const ClaudeSocketStore&) = delete;
  ClaudeSocketStore& operator=(const ClaudeSocketStore&) = delete;
  ~ClaudeSocketStore() {
    server.reset();
    runtime.stop();
  }
};

// One request straight on a socket per iteration, as a client makes it:
// connect, the frame out, the answer back, close.
inline void ask_each_iteration(benchmark::State& state, const std::filesystem::path& socket, const std::string& request) {
  for (auto _ : state) {
    desktop::PipeTestClient c(socket);
    auto answer = c.ask(request);
    if (!answer) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(answer);
  }
}

}  // namespace quillory::bench
