// Test support for the Claude socket: the Claude fixture with the program's
// socket started in a private runtime folder of the temporary folder, and
// small helpers to write requests and read answers.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/json/value/json_value.h"
#include "desktop/commands/claude/claude_test_support.h"
#include "desktop/pipe/pipe_server.h"
#include "desktop/pipe/pipe_test_client.h"

namespace quillory::desktop {

using namespace std::chrono_literals;

// An args of null, given or defaulted, leaves the member out, so such a request is
// {"tool":"...","version":1} with no "args" at all.
inline std::string request(std::string_view tool, const nlohmann::json& args = nullptr) {
  nlohmann::json r = {{"version", 1}, {"tool", tool}};
  if (!args.is_null()) r["args"] = args;
  return r.dump();
}

// Folds every outcome into one string to compare: no answer gives "(closed)", a refusal its code,
// and an answer without "refused" counts as "ok".
inline std::string code_of(const std::optional<std::string>& answer) {
  if (!answer) return "(closed)";
  auto j = nlohmann::json::parse(*answer);
  if (j.contains("refused")) return j["refused"]["code"].get<std::string>();
  return "ok";
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value; a failed check
// therefore still returns null to the test.
inline nlohmann::json ok_of(const std::optional<std::string>& answer) {
  EXPECT_TRUE(answer);
  if (!answer) return nullptr;
  auto j = nlohmann::json::parse(*answer);
  EXPECT_TRUE(j.contains("ok")) << *answer;
  return j.contains("ok") ? j["ok"] : nullptr;
}

// The base depends on a template parameter, so its members are found only through these using
// lines or this->.
template <class Base = CommandFixture>
struct PipeFixtureOf : ClaudeFixtureOf<Base> {
  using ClaudeFixtureOf<Base>::ctx;
  using ClaudeFixtureOf<Base>::app;
  using ClaudeFixtureOf<Base>::dir;

  std::filesystem::path run = dir.path() / "run";
  std::filesystem::path data = dir.path() / "Quillory";
  std::shared_ptr<PipeServer> server;

  explicit PipeFixtureOf(std::chrono::milliseconds timeout = 5000ms) {
    // chmod sets the mode exactly, whatever the umask, and both steps come before pipe_start is
    // handed the folder.
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    server = pipe_start(ctx->handle(), data, settings(timeout));
  }
  ~PipeFixtureOf() { server.reset(); }
  PipeSettings settings(std::chrono::milliseconds timeout = 5000ms) const {
    return PipeSettings{.io_timeout = timeout, .max_connections = 255, .runtime_dir = run};
  }
  // Opens a new connection for each request, as the protocol allows one per connection; a failed
  // connect also gives none.
  std::optional<std::string> ask(std::string_view payload) {
    PipeTestClient c(server->socket_path());
    return c.ask(payload);
  }
  // Plays the page: answers the next selection request with `html` marked
  // in the note `note_id`. Join the thread after the request.
  std::thread answer_selection(std::string note_id, std::string html) {
    // The thread owns its strings but borrows the fixture through this, so it must be joined
    // before the fixture goes.
    return std::thread([this, note_id = std::move(note_id), html = std::move(html)] {
      // Polls 1000 times, 5 ms apart, so after about five seconds without a request the thread
      // ends and a join can't hang.
      for (int i = 0; i < 1000; ++i) {
        auto asked = this->events_named("claude-selection-request");
        if (!asked.empty()) {
          this->shell->invoke("main", "claude_selection",
                              nlohmann::json{{"id", asked.back()["id"]}, {"selection", {{"noteId", note_id}, {"html", html}}}}
                                  .dump());
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // The copy is made while the lock is still held.
  std::optional<Timestamp> last_asked() {
    std::lock_guard lock(app->claude_last_request_mutex);
    return app->claude_last_request;
  }
};

using PipeFixture = PipeFixtureOf<>;

}  // namespace quillory::desktop
