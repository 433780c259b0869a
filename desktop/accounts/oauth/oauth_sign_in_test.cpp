// The loopback receiver with real sockets, and the whole sign-in against a
// provider's servers faked on loopback with a fake browser following the
// address the opener was given.
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "desktop/accounts/oauth/fake_authorization_fixture.h"
#include "desktop/accounts/oauth/loopback_receiver.h"
#include "desktop/accounts/oauth/oauth_sign_in.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;
using Waited = std::expected<SecretText, BrowserError>;

// Runs one loopback_wait on a runtime of its own. The runtime stands first so that it is destroyed
// last, after the strand and listeners that use it.
struct ReceiverFixture {
  Runtime rt{2, 2};
  asio::strand<asio::io_context::executor_type> strand = asio::make_strand(rt.io());
  std::optional<LoopbackListeners> listeners;
  std::future<Waited> waited;

  // Binds on the calling thread, so the port is known as soon as this returns; the wait itself
  // runs on the strand and reports through the future.
  void start(std::chrono::milliseconds within, LoopbackLimits limits, std::function<bool()> cancelled = {}) {
    auto bound = loopback_listen(strand);
    ASSERT_TRUE(bound);
    listeners.emplace(std::move(*bound));
    waited = asio::co_spawn(
        strand,
        [this, within, limits, cancelled]() -> asio::awaitable<Waited> {
          auto wait = loopback_wait(*listeners, "STATE", std::chrono::steady_clock::now() + within, cancelled, limits);
          co_return co_await std::move(wait);
        },
        asio::use_future);
  }
  // The waiting coroutine refers to listeners, so the runtime stops before the members go.
  ~ReceiverFixture() { rt.stop(); }
};

// Sends `bytes` to the receiver on `host` and answers what came back.
std::string exchange(const asio::ip::address& host, std::uint16_t port, const std::string& bytes) {
  asio::io_context io;
  tcp::socket s(io);
  std::error_code ec;
  s.connect({host, port}, ec);
  if (ec) return "no connection";
  asio::write(s, asio::buffer(bytes), ec);
  std::string answer;
  // Reads until the receiver closes; the end of file that sets ec is expected and ignored, and a
  // silent client blocks here until the receiver's time runs out.
  asio::read(s, asio::dynamic_buffer(answer), ec);
  return answer;
}

// Strays come one after another over IPv4, and each must get the full page without ending the
// wait. Then the real redirect ends it, over IPv6 where that listener exists.
TEST(LoopbackReceiver, StrayRequestsGetThePageAndTheRightStateEndsTheWait) {
  ReceiverFixture f;
  LoopbackLimits limits;
  // The silent stray waits out line_time, so a short one keeps the test quick.
  limits.line_time = 300ms;
  limits.head_time = 300ms;
  f.start(20s, limits);
  const auto v4 = asio::ip::address_v4::loopback();
  const std::string page = oauth_loopback_answer_text();
  const std::string strays[] = {
      "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /?code=1&state=WRONG HTTP/1.1\r\n\r\n",
      "POST /?code=1&state=STATE HTTP/1.1\r\n\r\n",
      "get /?code=1&state=STATE HTTP/1.1\r\n\r\n",
      std::string(16'384, 'a'),  // no line within the longest request line
      "",                        // silent: answered when its time runs out
  };
  for (const auto& stray : strays) EXPECT_EQ(exchange(v4, f.listeners->port, stray), page) << stray.substr(0, 40);
  EXPECT_EQ(f.waited.wait_for(0s), std::future_status::timeout) << "strays never end the wait";

  const auto host = f.listeners->v6 ? asio::ip::address(asio::ip::address_v6::loopback()) : asio::ip::address(v4);
  EXPECT_EQ(exchange(host, f.listeners->port, "GET /cb?state=STATE&code=the%20code HTTP/1.1\r\nA: b\r\n\r\n"), page);
  auto got = f.waited.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), "the code");
  // The listeners are closed before the result is handed over, so this connect must fail.
  EXPECT_EQ(exchange(v4, f.listeners->port, "GET / HTTP/1.1\r\n\r\n"), "no connection") << "the listeners closed";
}

// Four waits, each with a fixture of its own: a refusal with the right state, refusals without it,
// a deadline and a cancel.
TEST(LoopbackReceiver, BrowserErrorsDeadlineAndCancel) {
  {
    ReceiverFixture f;
    f.start(20s, {});
    (void)exchange(asio::ip::address_v4::loopback(), f.listeners->port, "GET /?error=access_denied&state=STATE HTTP/1.1\r\n\r\n");
    EXPECT_EQ(f.waited.get(), std::unexpected(SignInError::refused));
  }
  {
    // A refusal without the state, or with another, is anyone's and ignored:
    // the wait goes on to the right one.
    ReceiverFixture f;
    f.start(20s, {});
    const auto v4 = asio::ip::address_v4::loopback();
    const std::string page = oauth_loopback_answer_text();
    EXPECT_EQ(exchange(v4, f.listeners->port, "GET /?error=access_denied&state=x HTTP/1.1\r\n\r\n"), page);
    EXPECT_EQ(exchange(v4, f.listeners->port, "GET /?error=access_denied&code=1 HTTP/1.1\r\n\r\n"), page);
    EXPECT_EQ(exchange(v4, f.listeners->port, "GET /?error=access_denied&error_description=Gone HTTP/1.1\r\n\r\n"),
              page);
    EXPECT_EQ(f.waited.wait_for(0s), std::future_status::timeout) << "no error without the state ends the wait";
    (void)exchange(v4, f.listeners->port,
                   "GET /?state=STATE&error=access_denied&error_description=Declined HTTP/1.1\r\n\r\n");
    const auto waited = f.waited.get();
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().error, SignInError::refused);
  }
  {
    ReceiverFixture f;
    const auto start = std::chrono::steady_clock::now();
    f.start(300ms, {});
    EXPECT_EQ(f.waited.get(), std::unexpected(SignInError::timed_out));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  }
  {
    ReceiverFixture f;
    std::atomic<bool> cancel{false};
    f.start(60s, {}, [&] { return cancel.load(); });
    cancel = true;
    // The flag is polled every 100 ms by default; 5 s is ample and far below the 60 s deadline, so
    // only the cancel can end the wait in time.
    EXPECT_EQ(f.waited.wait_for(5s), std::future_status::ready);
  }
}

// 500 stray connections of every kind while the browser's redirect comes:
// the sign-in's code still arrives, at most 32 tasks ever run at once, and
// no task is left behind.
std::size_t open_descriptors() {
  std::size_t n = 0;
  // The iterator's own descriptor is counted too, the same in each call, so the difference between
  // two calls stays exact.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(LoopbackReceiver, StrayCrowdNeverStarvesTheRedirect) {
  ReceiverFixture f;
  LoopbackLimits limits;
  // Silent clients hold a place for 200 ms each, and 100 of them over 32 places need at least four
  // rounds. The redirect may have to queue among them, but must be served within the 60 s.
  limits.line_time = 200ms;
  limits.head_time = 200ms;
  f.start(60s, limits);
  const std::size_t descriptors_before = open_descriptors();  // the listeners included
  const auto v4 = asio::ip::address_v4::loopback();
  std::atomic<std::size_t> most{0};
  std::atomic<bool> watching{true};
  std::thread watch([&] {
    while (watching) {
      most = std::max(most.load(), loopback_tasks_running());
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> crowd;
  // The remainder of i by 5 gives 100 clients of each kind. Their answers are not checked, as the
  // end of the wait cuts off or refuses those still under way.
  for (int i = 0; i < 500; ++i) {
    crowd.emplace_back([&, i] {
      switch (i % 5) {
        case 0: (void)exchange(v4, f.listeners->port, ""); break;
        case 1: (void)exchange(v4, f.listeners->port, std::string(16 * 1024, 'x')); break;
        // The header is 2 MiB without a blank line, twice max_head, so the receiver stops reading
        // at its cap or its time, not at the end.
        case 2: (void)exchange(v4, f.listeners->port, "GET / HTTP/1.1\r\n" + std::string(2 << 20, 'h')); break;
        case 3: (void)exchange(v4, f.listeners->port, "POST /?state=STATE&code=x HTTP/1.1\r\n\r\n"); break;
        default: (void)exchange(v4, f.listeners->port, "GET /?state=WRONG&code=x HTTP/1.1\r\n\r\n"); break;
      }
    });
  }
  std::this_thread::sleep_for(50ms);
  const std::string redirect = "GET /?state=STATE&code=real HTTP/1.1\r\n\r\n";
  std::thread browser([&] { (void)exchange(v4, f.listeners->port, redirect); });
  auto got = f.waited.get();
  browser.join();
  for (auto& t : crowd) t.join();
  watching = false;
  watch.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), "real");
  EXPECT_LE(most.load(), 32u);
  // The wait returns without awaiting its tasks; those it closed get up to 100 times 10 ms, about
  // a second, to finish.
  for (int i = 0; i < 100 && loopback_tasks_running() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(loopback_tasks_running(), 0u);
  // Read before the reset below; the optional still tells whether IPv6 was bound, although its
  // listener is closed by now.
  const std::size_t listener_fds = f.listeners->v6 ? 2 : 1;
  f.listeners.reset();
  // The earlier count included the open listeners: with both families it must have dropped by
  // exactly 2.
  EXPECT_EQ(open_descriptors(), descriptors_before - listener_fds) << "no socket or listener is left open";
}

// Waits until `done` holds, for at most `within`; whether it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// With a place left, a connection waiting on each listener: only one of
// them is taken, the other waits for a place to come free.
TEST(LoopbackReceiver, ThirtyTwoTasksAtMostOverBothListeners) {
  ReceiverFixture f;
  f.start(60s, {});  // silent clients are served for 10 s
  if (!f.listeners->v6) GTEST_SKIP() << "no IPv6 loopback here";
  // Measured against a base because the counter is shared by all waits of the process.
  const std::size_t base = loopback_tasks_running();
  const asio::ip::address v4 = asio::ip::address_v4::loopback();
  const asio::ip::address v6 = asio::ip::address_v6::loopback();
  asio::io_context io;
  std::vector<tcp::socket> silent;
  const auto connect = [&](const asio::ip::address& host) {
    silent.emplace_back(io);
    std::error_code ec;
    silent.back().connect({host, f.listeners->port}, ec);
    return !ec;
  };
  // Even i go to IPv4 and odd to IPv6: 16 and 15 connections, leaving a single place.
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(connect(i % 2 == 0 ? v4 : v6));
  // All 31 must be counted first, or the next two would not compete for the last place.
  ASSERT_TRUE(eventually([&] { return loopback_tasks_running() == base + 31; }, 10s));
  // Both connects succeed even though one is not accepted yet: the system completes them in the
  // listen queue.
  ASSERT_TRUE(connect(v4));
  ASSERT_TRUE(connect(v6));
  ASSERT_TRUE(eventually([&] { return loopback_tasks_running() >= base + 32; }, 10s));
  // Absence can only be watched for a while: the count is polled for 300 ms, well inside the 10 s
  // the silent clients are kept.
  EXPECT_FALSE(eventually([&] { return loopback_tasks_running() > base + 32; }, 300ms))
      << "a 33rd connection was taken";

  silent.clear();  // the clients leave, and their places come free
  // May have to queue until a departed client's task has read the end of its input and given up
  // its place.
  EXPECT_EQ(exchange(v4, f.listeners->port, "GET /?state=STATE&code=late HTTP/1.1\r\n\r\n"),
            oauth_loopback_answer_text());
  auto got = f.waited.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), "late");
}

// The whole sign-in between a fake provider and a fake browser. The browser stands after servers
// so that it goes first, its threads joined while the servers still exist; provider is a copy each
// test may alter before signing in.
struct SignInFixture {
  Runtime rt{2, 4};
  testing::FakeAuthorization servers;
  testing::FakeBrowser browser;
  OAuthProvider provider = servers.provider();
  bool open_fails = false;

  // Blocks the test thread until the sign-in ends, which keeps provider and the captured this
  // valid for the coroutine.
  std::expected<SignedIn, SignInError> sign_in(std::chrono::milliseconds timeout = 20s,
                                               std::function<bool()> cancelled = {}) {
    SignInRequest request{.timeout = timeout,
                          .provider = &provider,
                          .opener = [this](const std::string& url) { return !open_fails && browser.open(url); },
                          .cancelled = std::move(cancelled),
                          .limits = {},
                          .http_timeout = 5000ms};
    auto done = asio::co_spawn(rt.io(), oauth_sign_in(rt, std::move(request)), asio::use_future);
    return done.get();
  }
  ~SignInFixture() { rt.stop(); }
};

// The redirect names localhost, which a browser may take to either loopback
// family: the sign-in ends over each.
TEST(OAuthSignIn, SignsInThroughTheBrowserWithPkce) {
  for (const char* family : {"127.0.0.1", "[::1]"}) {
    SCOPED_TRACE(family);
    SignInFixture f;
    if (std::string_view(family) == "[::1]") {
      // A trial bind to ::1 tells whether the machine has IPv6 loopback; without it this round is
      // skipped.
      asio::io_context io;
      tcp::acceptor probe(io);
      std::error_code ec;
      probe.open(tcp::v6(), ec);
      if (!ec) probe.bind({asio::ip::address_v6::loopback(), 0}, ec);
      if (ec) continue;  // no IPv6 loopback here
    }
    f.browser.localhost_to = family;
    auto got = f.sign_in();
    ASSERT_TRUE(got) << static_cast<int>(got.error());
    // The fake profile pads the address with spaces, so this shows the trimming as well.
    EXPECT_EQ(got->account, "user@example.com");
    EXPECT_EQ(got->access_token.view(), "access-token");
    EXPECT_EQ(got->refresh_token.view(), "refresh-token");
    EXPECT_EQ(got->expires_in, 3600u);
    EXPECT_EQ(f.servers.pkce_failures, 0);
    ASSERT_EQ(f.browser.opened().size(), 1u);
    const std::string redirect = f.servers.redirect_uri;
    ASSERT_TRUE(redirect.starts_with("http://localhost:")) << redirect;
    // The prefix checked above is 17 characters long, so the port starts at index 17 and must have
    // at least one digit.
    EXPECT_GT(redirect.size(), 17u) << redirect;
    EXPECT_EQ(redirect.find_first_not_of("0123456789", 17), std::string::npos) << "a port, and nothing after it";
  }
}

// Each case changes one thing in an otherwise working sign-in and names the error it must end
// with.
TEST(OAuthSignIn, EachWayASignInFails) {
  struct Case {
    const char* why;
    std::function<void(SignInFixture&)> arrange;
    SignInError want;
    const char* logged = nullptr;  // the line the failure leaves, when the case checks it
  };
  // A browser error logs its line alone: what the provider says beside the
  // error stays out of the log. (A refusal's line is below the log's level.)
  const Case cases[] = {
      {"declined in the browser", [](SignInFixture& f) { f.servers.browser_error = "access_denied"; },
       SignInError::refused},
      {"another browser error", [](SignInFixture& f) { f.servers.browser_error = "server_error"; },
       SignInError::failed, "OneDrive: the browser's answer was an error"},
      {"no refresh token", [](SignInFixture& f) { f.servers.give_refresh_token = false; }, SignInError::not_kept},
      {"a profile without a name", [](SignInFixture& f) { f.servers.profile = R"({"mail":" "})"; },
       SignInError::failed},
      {"a profile that is not JSON", [](SignInFixture& f) { f.servers.profile = "<html>"; }, SignInError::failed},
      {"a profile over 1 MiB",
       [](SignInFixture& f) { f.servers.profile = R"({"mail":"a@b","pad":")" + std::string(1 << 20, 'p') + "\"}"; },
       SignInError::failed},
      {"an authorization page that is not https", [](SignInFixture& f) { f.provider.authorization_endpoint = "ftp://x/"; },
       SignInError::failed},
      {"the browser cannot be opened", [](SignInFixture& f) { f.open_fails = true; }, SignInError::failed},
  };
  for (const auto& c : cases) {
    const LogCapture log;
    SignInFixture f;
    c.arrange(f);
    auto got = f.sign_in();
    ASSERT_FALSE(got) << c.why;
    EXPECT_EQ(got.error(), c.want) << c.why;
    if (c.logged != nullptr) {
      EXPECT_EQ(log.count(c.logged), 1U) << c.why;
    }
  }
}

// The browser is opened in both sign-ins but brings no usable redirect, so each must last to its
// timeout without a code exchange.
TEST(OAuthSignIn, TimesOutFromTheOpeningOfTheBrowser) {
  SignInFixture f;
  f.provider.authorization_endpoint = f.servers.server.base() + "/nowhere";  // the browser gets a 404
  EXPECT_EQ(f.sign_in(300ms), std::unexpected(SignInError::timed_out));
  EXPECT_EQ(f.servers.exchanges, 0);

  // A refusal that brings no state back cannot be told from any other
  // program's request: the sign-in waits on to its end.
  SignInFixture g;
  g.servers.browser_error = "access_denied";
  // The browser does deliver this redirect and gets the page; 1500 ms leaves it time to arrive
  // before the timeout, so the refusal is seen and passed over.
  g.servers.error_without_state = true;
  EXPECT_EQ(g.sign_in(1500ms), std::unexpected(SignInError::timed_out));
  EXPECT_EQ(g.servers.exchanges, 0);
}

}  // namespace
}  // namespace quillory::desktop
