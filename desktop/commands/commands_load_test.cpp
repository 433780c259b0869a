// Load: 8 threads issue mixed commands; no deadlock, no lost event, and each
// area's versions reach the page strictly increasing. The run lasts
// QUILLORY_LOAD_SECONDS (default 1.5; the benchmark mode runs 10).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "desktop/commands/commands_test_support.h"

namespace quillory::desktop {
namespace {

// Text that isn't a number makes atof return 0. The deadline has then passed before the loops
// start, and the test makes no calls.
double load_seconds() {
  if (const char* s = std::getenv("QUILLORY_LOAD_SECONDS")) return std::atof(s);
  return 1.5;
}

TEST(Load, MixedCommandsFromEightThreadsKeepEveryAreaInOrder) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(load_seconds());
  std::atomic<std::uint64_t> calls{0}, failures{0};
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop changes it; the other locals outlive
  // the threads, which are joined below.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        platform::Answer a;
        // The thread number shifts the cycle, so thread 0 starts with note_create while thread 1
        // starts with stream_index.
        switch ((i + t) % 6) {
          case 0:
            a = f.call("note_create", {{"stackId", stack}, {"new", new_note("<p>n #load" + std::to_string(t) + "</p>", true)}});
            break;
          case 1: a = f.call("stream_index", {{"query", {{"stackId", stack}, {"filter", "all"}, {"sort", "newest"}}}}); break;
          case 2: a = f.call("ensure_tags", {{"names", {"t" + std::to_string(i % 5)}}}); break;
          case 3: a = f.call("stack_update", {{"id", stack}, {"patch", {{"name", "S" + std::to_string(i)}}}}); break;
          // The value is fixed for each thread: this case comes up every six rounds, so `i` keeps
          // its parity. Even threads send true and odd ones false.
          case 4: a = f.call("set_link_titles_enabled", {{"enabled", i % 2 == 0}}); break;
          default: a = f.call("tag_list_with_counts"); break;
        }
        ++calls;
        if (a.kind != platform::Answer::Kind::value) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0u);

  std::map<std::string, std::uint64_t> last;
  std::map<std::string, std::uint64_t> received;
  for (const auto& e : f.shell->events("main")) {
    if (e.name != "data-changed") continue;
    auto p = nlohmann::json::parse(e.payload);
    const std::string area = p["area"];
    const std::uint64_t v = p["version"];
    // A new map entry starts at 0, so an area's first version must be 1. After 3, a 5 means a lost
    // event and a 2 a late one.
    EXPECT_EQ(v, last[area] + 1) << area;  // strictly increasing, none lost
    last[area] = v;
    ++received[area];
  }
  // Areas that sent nothing are checked too: the lookup adds them with 0, which their counter must
  // match.
  for (std::size_t i = 0; i < kAreaCount; ++i) {
    const std::string area(enum_name(static_cast<Area>(i)));
    EXPECT_EQ(received[area], f.app->area_versions[i].load()) << area;
  }
  std::printf("load: %llu calls in %.1f s;", static_cast<unsigned long long>(calls.load()), load_seconds());
  for (const auto& [area, n] : received) std::printf(" %s %llu", area.c_str(), static_cast<unsigned long long>(n));
  std::printf("\n");
}

}  // namespace
}  // namespace quillory::desktop
