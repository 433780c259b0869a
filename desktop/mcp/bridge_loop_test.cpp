// The bridge's loop over real pipes, with a socket caller that holds its
// calls until the test lets them go: a ping is answered while calls wait,
// even with the queue full; a call past the queue is answered at once; each
// call's time runs from its arrival; a cancelled call gets no reply; the end
// of the input ends the loop only after the waiting calls are answered.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/mcp/bridge_loop.h"

namespace quillory::desktop {
namespace {

using nlohmann::json;

// Calls that report they began, then wait until released; each notes when
// its call arrived.
struct HeldCalls {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t began = 0;
  bool released = false;
  std::vector<SocketClock::time_point> asked;

  SocketAnswer operator()(SocketClock::time_point at) {
    std::unique_lock lock(mutex);
    ++began;
    asked.push_back(at);
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    return {.outcome = SocketOutcome::answered, .value = json::parse(R"({"hidden":0,"stacks":[]})")};
  }
  void wait_until_begun(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return began >= n; });
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// serve_lines on pipes, with the held caller.
struct Loop {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  HeldCalls held;
  McpSession session{[this](std::string_view, const json&, SocketClock::time_point at) { return held(at); }};
  std::future<void> served;
  std::string output;  // read from the loop, not yet taken as replies

  Loop() {
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    served = std::async(std::launch::async, [this] {
      serve_lines(in[0], out[1], session);
      ::close(out[1]);
    });
  }
  ~Loop() {
    held.release();
    end_input();
    if (served.valid()) served.wait();
    ::close(in[0]);
    ::close(out[0]);
  }
  void send(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void call(int id) {
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", "list_stacks"}}}}.dump());
  }
  void end_input() {
    if (in[1] >= 0) ::close(std::exchange(in[1], -1));
  }
  // The next reply line; a loop that never writes it fails the test in
  // 10 seconds rather than hanging it.
  json next_reply() {
    for (;;) {
      if (const auto newline = output.find('\n'); newline != std::string::npos) {
        const json reply = json::parse(output.substr(0, newline));
        output.erase(0, newline + 1);
        return reply;
      }
      pollfd p{.fd = out[0], .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, 10000) != 1) return json("no reply");
      char chunk[4096];
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0) return json("end of output");
      output.append(chunk, static_cast<std::size_t>(n));
    }
  }
};

TEST(BridgeLoop, AnswersAPingWhileACallWaitsAndEndsAfterIt) {
  Loop loop;
  loop.call(1);
  loop.held.wait_until_begun(1);
  loop.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(loop.next_reply(), json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));

  loop.end_input();  // the end of the input, with the call still waiting
  loop.held.release();
  const json answered = loop.next_reply();
  EXPECT_EQ(answered["id"], 1);
  EXPECT_EQ(answered["result"]["content"][0]["text"], R"({"hidden":0,"stacks":[]})");
  loop.served.get();
  EXPECT_EQ(loop.next_reply(), json("end of output")) << "nothing after the call's answer";
}

TEST(BridgeLoop, AFullQueueHoldsUpNoLineAndEachCallsTimeRunsFromItsArrival) {
  Loop loop;
  const int threads = static_cast<int>(kBridgeCallThreads);
  const int queued = threads + static_cast<int>(kBridgeQueuedCalls);
  for (int id = 1; id <= threads; ++id) loop.call(id);
  loop.held.wait_until_begun(kBridgeCallThreads);
  for (int id = threads + 1; id <= queued + 2; ++id) loop.call(id);
  loop.send(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  // The two calls the queue has no room for are answered at once, and the
  // ping after them, while every call before them still waits.
  for (const int id : {queued + 1, queued + 2}) {
    const json busy = loop.next_reply();
    EXPECT_EQ(busy["id"], id);
    EXPECT_EQ(busy["result"]["isError"], true);
    EXPECT_EQ(busy["result"]["content"][0]["text"], kBusyMessage);
  }
  EXPECT_EQ(loop.next_reply(), json::parse(R"({"jsonrpc":"2.0","id":"p","result":{}})"));
  const auto all_read = SocketClock::now();

  loop.held.release();
  std::set<int> answered;
  for (int i = 0; i < queued; ++i) answered.insert(loop.next_reply()["id"].get<int>());
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(queued));
  EXPECT_EQ(*answered.rbegin(), queued);
  const std::lock_guard lock(loop.held.mutex);
  ASSERT_EQ(loop.held.asked.size(), static_cast<std::size_t>(queued)) << "the calls past the queue never asked";
  for (const auto at : loop.held.asked) {
    EXPECT_LE(at, all_read) << "a queued call's time ran from its turn, not from its arrival";
  }
}

TEST(BridgeLoop, ACancelledCallGetsNoReplyAndAQueuedOneIsNeverSent) {
  Loop loop;
  for (int id = 1; id <= 5; ++id) loop.call(id);
  loop.held.wait_until_begun(kBridgeCallThreads);
  for (const int id : {2, 5}) {
    loop.send(json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", id}}}}.dump());
  }
  loop.send(R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
  EXPECT_EQ(loop.next_reply()["id"], 9);
  loop.end_input();
  loop.held.release();
  std::set<int> answered;
  for (json reply = loop.next_reply(); reply.is_object(); reply = loop.next_reply()) answered.insert(reply["id"].get<int>());
  EXPECT_EQ(answered, (std::set<int>{1, 3, 4}));
  const std::lock_guard lock(loop.held.mutex);
  EXPECT_EQ(loop.held.began, kBridgeCallThreads) << "the cancelled call that waited its turn never reached the socket";
}

}  // namespace
}  // namespace quillory::desktop
