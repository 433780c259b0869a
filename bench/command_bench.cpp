// The command path against the store call it wraps, in the same run. The
// command path is the whole road of a call: the headless shell's invoke, the
// exact-name match, reading the arguments, the hop to the blocking pool under
// the command guard, the accessor with the store slot, the answer's JSON.
//   - note_get vs store_note_get called directly (target: at most 2x);
//   - stream_index of a stack of 50,000 notes vs stream_index_query (at most
//     1.5x);
//   - search over 20,000 notes of about 1 KB vs store_search (at most 1.3x).
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/corpora.h"
#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/search/search.h"
#include "core/store/notes/note_accessors.h"
#include "core/store/stream/stream_query.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/command_table.h"
#include "desktop/platform/headless/headless_shell.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

constexpr const char* kStack = "01HBENCHSTACK0000000000000";
constexpr const char* kStreamStack = "01HBENCHSTREAM000000000000";
constexpr const char* kSearchStack = "01HBENCHSEARCH000000000000";
constexpr int kStreamNotes = 50'000;
constexpr int kSearchNotes = 20'000;

struct CommandPath {
  TempDir dir;
  Runtime runtime{2, 4};
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppState> app;
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>(runtime);
  std::string note_id;
  std::string search_text;

  CommandPath() {
    const auto db = dir.path() / "Quillory" / "quillory.db";
    {
      Store store = quillory::bench::open_store_with_stack(db, kStack);
      const auto words = quillory::bench::search_vocabulary();
      search_text = words[17];
      auto filled = store_write(store, [&](Connection& c) -> Status {
        QUILLORY_TRY(quillory::bench::fill_stream_stack(c, kStreamStack, kStreamNotes));
        return quillory::bench::fill_search_corpus(c, kSearchStack, words, kSearchNotes, 1024, 0, 0, kStreamNotes);
      });
      if (!filled) {
        std::fprintf(stderr, "fill: %s\n", filled.error().display().c_str());
        std::abort();
      }
    }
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

const StreamQuery kStreamQuery{kStreamStack, StreamFilter::all, StreamSort::newest, std::nullopt};

void BM_StreamIndexCommand(benchmark::State& state) {
  auto& p = path();
  const std::string body = R"({"query":{"stackId":")" + std::string(kStreamStack) +
                           R"(","filter":"all","sort":"newest","tag":null}})";
  for (auto _ : state) {
    auto a = p.shell->invoke("main", "stream_index", body);
    if (a.kind != platform::Answer::Kind::value) {
      state.SkipWithError(a.text.c_str());
      break;
    }
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_StreamIndexCommand)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StreamIndexStore(benchmark::State& state) {
  auto& p = path();
  auto read = p.app->store.read_blocking();
  const Store& store = *read.store();
  for (auto _ : state) {
    auto r = stream_index_query(store, kStreamQuery);
    if (!r || r->rows.size() != static_cast<std::size_t>(kStreamNotes)) {
      state.SkipWithError("stream failed");
      break;
    }
    benchmark::DoNotOptimize(r->rows.data());
  }
}
BENCHMARK(BM_StreamIndexStore)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SearchCommand(benchmark::State& state) {
  auto& p = path();
  const std::string body = R"({"query":{"text":")" + p.search_text + R"(","limit":50}})";
  for (auto _ : state) {
    auto a = p.shell->invoke("main", "search", body);
    if (a.kind != platform::Answer::Kind::value) {
      state.SkipWithError(a.text.c_str());
      break;
    }
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_SearchCommand)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SearchStore(benchmark::State& state) {
  auto& p = path();
  auto read = p.app->store.read_blocking();
  const Store& store = *read.store();
  const SearchQuery query{p.search_text, 50};
  for (auto _ : state) {
    auto r = store_search(store, query);
    if (!r || r->hits.empty()) {
      state.SkipWithError("search failed");
      break;
    }
    benchmark::DoNotOptimize(r->hits.data());
  }
}
BENCHMARK(BM_SearchStore)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("note_get: command path vs store call", "BM_NoteGetCommand/real_time", "BM_NoteGetStore/real_time",
                  2.0);
    r.print_ratio("stream_index of 50,000 notes: command path vs store call", "BM_StreamIndexCommand/real_time",
                  "BM_StreamIndexStore/real_time", 1.5);
    r.print_ratio("search: command path vs store call", "BM_SearchCommand/real_time", "BM_SearchStore/real_time", 1.3);
  });
}
