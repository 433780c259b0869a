// The command path against the store call it wraps, in the same run:
//   - note_get through the whole command path (the headless shell's invoke,
//     the exact-name match, reading the arguments, the hop to the blocking
//     pool under the command guard, the accessor with the store slot, the
//     answer's JSON) vs store_note_get called directly (target: at most 2x).
// The ratio is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"

#include <memory>
#include <optional>
#include <string>

#include "core/store/notes/note_accessors.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/command_table.h"
#include "desktop/platform/headless/headless_shell.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

constexpr const char* kStack = "01HBENCHSTACK0000000000000";

struct CommandPath {
  TempDir dir;
  Runtime runtime{2, 4};
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppState> app;
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>(runtime);
  std::string note_id;

  CommandPath() {
    const auto db = dir.path() / "Quillory" / "quillory.db";
    { (void)quillory::bench::open_store_with_stack(db, kStack); }
    app = app_state_new(runtime, db, std::make_shared<EventSink>(shell), MachineIdentity{});
    ctx->set_app(app);
    shell->set_handler(make_invoke_handler(ctx));
    NewNote n;
    n.html = quillory::bench::note_html(1);
    auto made = app_write(*app, {Area::notes}, [&](const Store& s) { return note_create_accessor(s, kStack, n); });
    if (!made) std::abort();
    note_id = made->id;
  }
  ~CommandPath() { runtime.stop(); }
};

CommandPath& path() {
  static CommandPath p;
  return p;
}

void BM_NoteGetCommand(benchmark::State& state) {
  auto& p = path();
  const std::string body = R"({"id":")" + p.note_id + R"("})";
  for (auto _ : state) {
    auto a = p.shell->invoke("main", "note_get", body);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_NoteGetCommand)->UseRealTime();

void BM_NoteGetStore(benchmark::State& state) {
  auto& p = path();
  auto read = p.app->store.read_blocking();
  const Store& store = *read.store();
  for (auto _ : state) {
    auto n = store_note_get(store, p.note_id);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_NoteGetStore)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("note_get: command path vs store call", "BM_NoteGetCommand/real_time", "BM_NoteGetStore/real_time",
                  2.0);
  });
}
