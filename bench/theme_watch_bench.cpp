// Live theme reload under load: one thread makes 10,000 changes in the
// themes folder over 5 s while the watch runs over a real store; the page
// should get a refresh about every 200 ms (25 +- 5 "themes-changed"), never
// one per write, and one after the last write. Prints the count and whether
// the last refresh came after the last write.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "desktop/app/app_test_support.h"
#include "desktop/themes/watch/theme_watch.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

int reloads(const platform::HeadlessShell& shell) {
  int n = 0;
  for (const auto& e : shell.events("main")) n += e.name == "themes-changed";
  return n;
}

}  // namespace

int main() {
  constexpr int kChanges = 10'000;
  constexpr auto kSpan = 5s;
  AppFixture f;
  auto handle = std::make_shared<AppHandle>(f.runtime);
  handle->manage(f.app);
  auto watch = theme_watch_start(handle);
  f.blocking([&] { return state_store_status_read(*f.app); });
  std::this_thread::sleep_for(300ms);
  f.shell->clear_events();

  const fs::path folder = f.dir.path() / "Quillory" / "themes" / "unpacked";
  fs::create_directories(folder);
  std::this_thread::sleep_for(600ms);  // the folder's own refresh passes
  f.shell->clear_events();

  const auto began = std::chrono::steady_clock::now();
  // Evenly spread: change i at i/10,000 of the span, the last one at its end.
  for (int i = 0; i < kChanges; ++i) {
    std::this_thread::sleep_until(began + std::chrono::duration_cast<std::chrono::microseconds>(kSpan) * (i + 1) /
                                              kChanges);
    std::ofstream(folder / ("f" + std::to_string(i % 40) + ".png")) << i;
  }
  const auto lasted = std::chrono::steady_clock::now() - began;
  const int during = reloads(*f.shell);
  // Quiet until no refresh has come for a second.
  for (int seen = -1; seen != reloads(*f.shell);) {
    seen = reloads(*f.shell);
    std::this_thread::sleep_for(1s);
  }
  const int total = reloads(*f.shell);
  theme_watch_stop(*watch);
  const bool met = total >= 20 && total <= 30 && total > during;
  std::printf("live reload: %d changes over %.2f s gave %d \"themes-changed\" (%d after the last change)"
              "  (target 25 +- 5, one after the last: %s)\n",
              kChanges, std::chrono::duration<double>(lasted).count(), total, total - during, met ? "met" : "MISSED");
  return 0;
}
