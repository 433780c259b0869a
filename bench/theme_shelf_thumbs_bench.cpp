// The shelf's preview pictures under load: 16 theme_shelf_thumb commands at
// once against a loopback HTTPS shelf that takes 100 ms per answer and
// counts the answers it is sending at once. The shelf must never see more
// than 4 (the shelf's picture threads); prints the most it saw and how long
// the 16 took (4 rounds of 100 ms at the least).
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/json/value/json_value.h"
#include "core/store/test_store.h"
#include "core/themes/package/theme_fixtures_test_support.h"
#include "desktop/app/app_state.h"
#include "desktop/commands/themes/theme_shelf_commands.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/themes/testing/shelf_server.h"
#include "desktop/themes/theme_shelf_state.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

}  // namespace

// Sets up an app and a loopback shelf, loads the list once, then starts all the thumbnail commands
// together and waits for them.
int main() {
  constexpr int kThumbs = 16;
  TempDir dir;
  Runtime runtime{2, kThumbs + 2};
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto app = app_state_new(runtime, dir.path() / "Quillory" / "quillory.db", std::make_shared<EventSink>(shell),
                           MachineIdentity{});
  CommandContext ctx(runtime);
  ctx.set_app(app);

  testing::TestCa ca;
  testing::ShelfServer server(ca);
  nlohmann::json themes = nlohmann::json::array();
  for (int i = 0; i < kThumbs; ++i) {
    const std::string id = "t" + std::to_string(i);
    // Only pictures are fetched here, never a package, so the size and hash are mere filler.
    themes.push_back({{"id", id}, {"name", id}, {"feel", ""}, {"builtIn", false}, {"bytes", 1},
                      {"sha256", std::string(64, 'a')}});
    // The picture's name joins the theme id and the mode that the calls below send, so "t3" with
    // "light" is served as t3-light-thumb.webp.
    server.put("/img/screens/" + id + "-light-thumb.webp", theme_fixtures::webp(8, 8));
  }
  server.put("/themes/index.json", nlohmann::json{{"format", 1}, {"themes", themes}}.dump());
  ctx.handle()->manage(theme_shelf_new(server.origin(), ca.pem_path()));

  // Starts the command on the runtime's io context and returns at once with a future. The handler
  // is given the Call itself, not a copy made here, so its owner must keep it until the future is
  // ready.
  auto run = [&](CommandHandler handler, std::unique_ptr<Call>& call) {
    return asio::co_spawn(runtime.io(), handler(ctx, *call), asio::use_future);
  };
  auto list_call = std::make_unique<Call>(Call{InvokePayload(nlohmann::json::object()), "main"});
  // Waiting here, before the answer delay is set, keeps the list's download out of the delay and
  // the timing.
  if (run(cmd_theme_shelf_list, list_call).get().kind != platform::Answer::Kind::value) {
    std::printf("16 parallel shelf thumbnails: the list did not load\n");
    return 1;
  }
  server.set_answer_delay(std::chrono::milliseconds(100));
  // Every call is built before the clock starts, so only the commands are timed.
  std::vector<std::unique_ptr<Call>> calls;
  for (int i = 0; i < kThumbs; ++i) {
    calls.push_back(std::make_unique<Call>(
        Call{InvokePayload(nlohmann::json{{"id", "t" + std::to_string(i)}, {"mode", "light"}}), "main"}));
  }
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::future<platform::Answer>> answers;
  // All sixteen are started before the first wait; waiting inside this loop would run them one by
  // one and never overlap the downloads.
  for (auto& call : calls) answers.push_back(run(cmd_theme_shelf_thumb, call));
  int failed = 0;
  for (auto& a : answers) failed += a.get().kind != platform::Answer::Kind::bytes;
  const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  const int most = server.most_open();
  // Failures count against the target too, since commands that fail early would keep the number of
  // open downloads low and look like success.
  std::printf("16 parallel shelf thumbnails: at most %d downloads open at the shelf, %d failed, %.0f ms"
              "  (target <= 4 open: %s)\n",
              most, failed, took, most <= 4 && failed == 0 ? "met" : "MISSED");
  runtime.stop();
  // A missed target is only printed; the exit code stays 0.
  return 0;
}
