// The command path against the store call it wraps, in the same run. The
// command path is the whole road of a call: the headless shell's invoke, the
// exact-name match, reading the arguments, the hop to the blocking pool under
// the command guard, the accessor with the store slot, the answer's JSON.
//   - note_get vs store_note_get called directly (target: at most 2x);
//   - stream_index of a stack of 50,000 notes vs stream_index_query (at most
//     1.5x);
//   - search over 20,000 notes of about 1 KB vs store_search (at most 1.3x).
// Where the time goes:
//   - the bare hand-offs of a call with nothing to do (the caller's wait, the
//     task on the async runtime, the hop to the pool and back): 4 when the
//     task resumes on the async runtime (run_blocking), 3 when it resumes on
//     the pool (the command guard); for note_get to stay within 2x they alone
//     may cost no more than the store call;
//   - the stream read with its answer's JSON written, without the command
//     path, and written after the task resumed on the pool or on the async
//     runtime (the one difference between run_blocking_and_stay and
//     run_blocking for a large answer).
// The ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/bench_store.h"
#include "bench/corpora.h"
#include "bench/ratio_reporter.h"

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "core/search/search.h"
#include "core/notes/note_accessors.h"
#include "core/store/stream/stream_query.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/command_table.h"
#include "desktop/payloads/answers/search_answers.h"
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

asio::awaitable<int> nothing_on_the_pool(Runtime& rt, bool stay) {
  auto nothing = [] { return 1; };
  if (stay) {
    auto work = run_blocking_and_stay(rt, nothing);
    co_return co_await std::move(work);
  }
  auto work = run_blocking(rt, nothing);
  co_return co_await std::move(work);
}

void BM_HandOffs(benchmark::State& state) {
  auto& p = path();
  const bool stay = state.range(0) == 3;
  for (auto _ : state) {
    auto done = std::make_shared<std::promise<int>>();
    auto answered = done->get_future();
    auto task = [&rt = p.runtime, stay, done]() -> asio::awaitable<void> {
      auto work = nothing_on_the_pool(rt, stay);
      done->set_value(co_await std::move(work));
    };
    asio::co_spawn(p.runtime.io(), std::move(task),
                   asio::bind_executor(p.runtime.pool().get_executor(), asio::detached));
    benchmark::DoNotOptimize(answered.get());
  }
}
BENCHMARK(BM_HandOffs)->Arg(4)->Arg(3)->UseRealTime();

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

void BM_StreamIndexStoreAndJson(benchmark::State& state) {
  auto& p = path();
  auto read = p.app->store.read_blocking();
  const Store& store = *read.store();
  for (auto _ : state) {
    auto r = stream_index_query(store, kStreamQuery);
    if (!r) {
      state.SkipWithError("stream failed");
      break;
    }
    auto json = json_to_string(*r);
    benchmark::DoNotOptimize(json.data());
  }
}
BENCHMARK(BM_StreamIndexStoreAndJson)->UseRealTime()->Unit(benchmark::kMillisecond);

// The stream read on the pool with its answer's JSON written after the task
// resumes: on the async runtime (1) or on the pool thread that read it (0).
void BM_StreamAnswerWrittenOn(benchmark::State& state) {
  auto& p = path();
  const bool on_async = state.range(0) == 1;
  for (auto _ : state) {
    auto done = std::make_shared<std::promise<std::string>>();
    auto answered = done->get_future();
    auto task = [&p, on_async, done]() -> asio::awaitable<void> {
      auto read = [app = p.app] {
        return app_read(*app, [](const Store& s) { return stream_index_query(s, kStreamQuery); });
      };
      if (on_async) {
        auto work = run_blocking(p.runtime, read);
        auto r = co_await std::move(work);
        done->set_value(json_to_string(*r));
      } else {
        auto work = run_blocking_and_stay(p.runtime, read);
        auto r = co_await std::move(work);
        done->set_value(json_to_string(*r));
      }
    };
    asio::co_spawn(p.runtime.io(), std::move(task),
                   asio::bind_executor(p.runtime.pool().get_executor(), asio::detached));
    auto json = answered.get();
    benchmark::DoNotOptimize(json.data());
  }
}
BENCHMARK(BM_StreamAnswerWrittenOn)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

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

// The store call alone, run in turn by three other threads as the blocking
// pool runs bodies: the search's pages are then rarely in the running core's
// cache. The floor the command path's search figure sits on.
void BM_SearchStoreOnOtherThreads(benchmark::State& state) {
  auto& p = path();
  auto read = p.app->store.read_blocking();
  const Store& store = *read.store();
  const SearchQuery query{p.search_text, 50};
  std::mutex m;
  std::condition_variable cv;
  int turn = -1;  // the worker to run next; -2 tells all to stop
  bool done = false;
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      for (;;) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return turn == w || turn == -2; });
        if (turn == -2) return;
        lock.unlock();
        auto r = store_search(store, query);
        benchmark::DoNotOptimize(r);
        lock.lock();
        turn = -1;
        done = true;
        cv.notify_all();
      }
    });
  }
  int next = 0;
  for (auto _ : state) {
    std::unique_lock lock(m);
    done = false;
    turn = next;
    next = (next + 1) % 3;
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
  }
  {
    std::lock_guard lock(m);
    turn = -2;
  }
  cv.notify_all();
  for (auto& t : workers) t.join();
}
BENCHMARK(BM_SearchStoreOnOtherThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("note_get: command path vs store call", "BM_NoteGetCommand/real_time", "BM_NoteGetStore/real_time",
                  2.0);
    r.print_ratio("stream_index of 50,000 notes: command path vs store call", "BM_StreamIndexCommand/real_time",
                  "BM_StreamIndexStore/real_time", 1.5);
    r.print_ratio("search: command path vs store call", "BM_SearchCommand/real_time", "BM_SearchStore/real_time", 1.3);
    r.print_ratio("search: store call on other threads vs store call", "BM_SearchStoreOnOtherThreads/real_time",
                  "BM_SearchStore/real_time", 1.0);
    r.print_ratio("4 bare hand-offs vs note_get's store call", "BM_HandOffs/4/real_time", "BM_NoteGetStore/real_time",
                  1.0);
    r.print_ratio("3 bare hand-offs vs note_get's store call", "BM_HandOffs/3/real_time", "BM_NoteGetStore/real_time",
                  1.0);
    r.print_ratio("stream answer written on the pool vs on the async runtime", "BM_StreamAnswerWrittenOn/0/real_time",
                  "BM_StreamAnswerWrittenOn/1/real_time", 1.0);
    r.print_ratio("stream read + answer JSON vs stream read", "BM_StreamIndexStoreAndJson/real_time",
                  "BM_StreamIndexStore/real_time", 1.5);
  });
}
