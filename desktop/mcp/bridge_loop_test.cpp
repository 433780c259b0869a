// The bridge's loop over real pipes, with a socket caller that holds its call
// until the test lets it go: a ping is answered while the call waits, and the
// end of the input ends the loop only after the waiting call is answered.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/mcp/bridge_loop.h"
#include "desktop/mcp/line_reader.h"

namespace quillory::desktop {
namespace {

using nlohmann::json;

// A call that reports it began, then waits until released.
struct HeldCall {
  std::mutex mutex;
  std::condition_variable changed;
  bool began = false;
  bool released = false;

  SocketAnswer operator()() {
    std::unique_lock lock(mutex);
    began = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    return {.outcome = SocketOutcome::answered, .value = json::parse(R"({"hidden":0,"stacks":[]})")};
  }
  void wait_until_begun() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return began; });
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// The next reply line; a loop that never writes it fails the test in
// 10 seconds rather than hanging it.
json next_reply(int fd, LineReader& reader) {
  pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
  if (::poll(&p, 1, 10000) != 1) return json("no reply");
  const Line line = reader.next();
  return line.kind == LineKind::line ? json::parse(line.text) : json("end of output");
}

TEST(BridgeLoop, AnswersAPingWhileACallWaitsAndEndsAfterIt) {
  int in[2];
  int out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  HeldCall held;
  McpSession session([&held](std::string_view, const json&) { return held(); });
  auto served = std::async(std::launch::async, [&] {
    serve_lines(in[0], out[1], session);
    ::close(out[1]);
  });
  const auto send = [&](std::string_view line) {
    const std::string text = std::string(line) + "\n";
    ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  LineReader replies(out[0], 1 << 20);

  send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_stacks"}})");
  held.wait_until_begun();
  send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(next_reply(out[0], replies), json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));

  ::close(in[1]);  // the end of the input, with the call still waiting
  held.release();
  const json answered = next_reply(out[0], replies);
  EXPECT_EQ(answered["id"], 1);
  EXPECT_EQ(answered["result"]["content"][0]["text"], R"({"hidden":0,"stacks":[]})");
  served.get();
  EXPECT_EQ(replies.next().kind, LineKind::end) << "nothing after the call's answer";
  ::close(in[0]);
  ::close(out[0]);
}

}  // namespace
}  // namespace quillory::desktop
