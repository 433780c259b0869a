/*
 * Takes the browser's redirect on loopback sockets and turns it into the sign-in's code or error.
 * An accept loop for each listener hands a connection to a detached task, which reads the request,
 * writes the page, closes the socket and queues the request target. The waiting coroutine checks
 * queued targets against the expected state and sleeps on a timer that a finished task cancels to
 * wake it. The state they share has no lock, so all coroutines of one wait must run on the same
 * strand. Tasks cut off at the end may finish after the wait has returned.
 */
#include "desktop/accounts/oauth/loopback_receiver.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/text/unicode.h"

namespace quillory::desktop {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr int kBindAttempts = 8;

constexpr std::string_view kPage =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Quillory</title>"
    "<p style=\"font:15px system-ui,sans-serif;margin:48px\">You can close this tab and go back to Quillory.</p></html>";

// Atomic because the count spans all waits, whose strands may run on different threads, and
// callers may read it from outside a strand.
std::atomic<std::size_t> g_tasks{0};

void zero(std::vector<char>& bytes) {
  // The fill comes before clear, which keeps the allocation and would leave the old bytes in it.
  std::fill(bytes.begin(), bytes.end(), '\0');
  bytes.clear();
}

// What one wait shares with its connection tasks; all on the strand.
struct WaitShared {
  explicit WaitShared(const asio::any_io_executor& ex) : wake(ex) {}
  asio::steady_timer wake;
  std::deque<std::optional<std::string>> finished;
  std::set<std::shared_ptr<tcp::socket>> live;
  std::size_t running = 0;
  bool over = false;

  // A ring with nobody asleep is not lost: the waiter empties the queue before it sleeps, with no
  // suspension in between, and both sides run on the strand.
  void ring() { wake.cancel(); }
};

// Ends the read under way when the time is up (a slow or silent client);
// the readers also look at the deadline before each read. The connection
// stays open for the page.
Clock::time_point arm(asio::steady_timer& timer, std::chrono::milliseconds after,
                      const std::shared_ptr<tcp::socket>& socket) {
  // Set once for a whole stage, not per read, so a client that sends a byte a second is still cut
  // off when the stage's time ends.
  timer.expires_after(after);
  timer.async_wait([weak = std::weak_ptr<tcp::socket>(socket)](const std::error_code& ec) {
    // The timer was cancelled or set again for the next stage; cancelling here would hit that
    // stage's read.
    if (ec) return;
    if (auto s = weak.lock()) {
      std::error_code ignored;
      s->cancel(ignored);
    }
  });
  return timer.expiry();
}

// The request line, or none; `held` receives the bytes after it.
asio::awaitable<std::optional<std::string>> read_request_line(tcp::socket& socket, const LoopbackLimits& limits,
                                                              Clock::time_point until, std::vector<char>& held) {
  std::vector<char> acc;
  std::vector<char> piece(limits.piece, '\0');
  std::optional<std::string> line;
  while (Clock::now() < until) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(piece), kTuple);
    if (ec || n == 0) break;
    // Never underflows, since the loop stops once acc reaches max_line. With 16,000 bytes held and
    // 2,048 read, 384 are taken; the CRLF must lie within the 16,384 too.
    const std::size_t take = std::min(n, limits.max_line - acc.size());
    acc.insert(acc.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    std::fill(piece.begin(), piece.end(), '\0');
    const std::string_view seen(acc.data(), acc.size());
    if (const auto crlf = seen.find("\r\n"); crlf != std::string_view::npos) {
      line = std::string(seen.substr(0, crlf));
      // The held bytes start at the CRLF itself, so a request without headers leaves CR LF CR LF
      // here and drain_headers finishes without another read.
      held.assign(acc.begin() + static_cast<std::ptrdiff_t>(crlf), acc.end());
      break;
    }
    if (acc.size() >= limits.max_line) break;
  }
  zero(piece);
  zero(acc);
  co_return line;
}

// Reads to the blank line that ends the head, within the byte cap; the
// outcome does not matter and the bytes are dropped.
asio::awaitable<void> drain_headers(tcp::socket& socket, const LoopbackLimits& limits, Clock::time_point until,
                                    std::vector<char> held) {
  std::vector<char> piece(limits.piece, '\0');
  std::size_t read = 0;
  while (std::string_view(held.data(), held.size()).find("\r\n\r\n") == std::string_view::npos &&
         read < limits.max_head && Clock::now() < until) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(piece), kTuple);
    if (ec || n == 0) break;
    read += n;
    // The last three bytes go along because the four-byte mark may be split between reads: CR LF
    // CR in one and LF in the next.
    std::vector<char> next(held.size() > 3 ? held.end() - 3 : held.begin(), held.end());
    next.insert(next.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    zero(held);
    held = std::move(next);
  }
  zero(piece);
  zero(held);
}

// One accepted connection: the target of its request (if any), after the
// page has been written.
asio::awaitable<std::optional<std::string>> oauth_loopback_answer(std::shared_ptr<tcp::socket> socket,
                                                                  LoopbackLimits limits) {
  asio::steady_timer limit(socket->get_executor());
  std::optional<std::string> target;
  const auto line_until = arm(limit, limits.line_time, socket);
  std::vector<char> held;
  // Awaitables are named first: g++ 12 may destroy a temporary of a co_await expression twice.
  auto reading = read_request_line(*socket, limits, line_until, held);
  auto line = co_await std::move(reading);
  if (line) {
    limit.cancel();
    const auto head_until = arm(limit, limits.head_time, socket);
    // Reading the head before answering matters because closing a socket with unread input can
    // reset the connection and cost the client the page.
    auto draining = drain_headers(*socket, limits, head_until, std::move(held));
    co_await std::move(draining);
    target = oauth_request_target(*line);
    wipe_string(*line);
  }
  // The timer's handler cancels whatever is pending on the socket, so it must not be left running
  // into the write.
  limit.cancel();
  const std::string answer = oauth_loopback_answer_text();
  (void)co_await asio::async_write(*socket, asio::buffer(answer), kTuple);
  std::error_code ignored;
  socket->shutdown(tcp::socket::shutdown_send, ignored);
  co_return target;
}

asio::awaitable<void> serve(std::shared_ptr<WaitShared> shared, std::shared_ptr<tcp::socket> socket,
                            LoopbackLimits limits) {
  ++g_tasks;
  std::optional<std::string> target;
  // Nothing may skip the bookkeeping below: a place not given back would lower the cap for the
  // rest of the wait.
  try {
    auto answering = oauth_loopback_answer(socket, limits);
    target = co_await std::move(answering);
  } catch (...) {
    target.reset();  // a task that ends abnormally reports nothing
  }
  std::error_code ignored;
  socket->close(ignored);
  shared->live.erase(socket);
  --shared->running;
  // The queue has a reader only while the wait lasts; afterwards a target, which may hold a code,
  // is wiped here instead.
  if (!shared->over) {
    shared->finished.push_back(std::move(target));
    shared->ring();
  } else if (target) {
    wipe_string(*target);
  }
  --g_tasks;
}

// Accepts on one listener while the wait lasts, pausing at the task cap
// and for a moment after a failed accept. Both listeners' loops run on the
// strand, and a loop accepts only once its listener holds a connection,
// checking the cap and taking the place with no wait in between: an accept
// left pending on each listener could otherwise take two connections for
// the last place.
asio::awaitable<void> accept_loop(std::shared_ptr<WaitShared> shared, tcp::acceptor& acceptor, LoopbackLimits limits) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer pause(ex);
  std::error_code ignored;
  // Readiness is no promise: the client may be gone before accept is called, and a blocking accept
  // would then hold up the strand.
  acceptor.non_blocking(true, ignored);
  while (!shared->over) {
    if (shared->running >= limits.max_tasks) {
      pause.expires_after(std::chrono::milliseconds(5));
      (void)co_await pause.async_wait(kTuple);
      continue;
    }
    auto [ready] = co_await acceptor.async_wait(tcp::acceptor::wait_read, kTuple);
    // Tested before acceptor is touched again: the end of the wait closes the listener under this
    // await, and the caller may have destroyed it by now.
    if (shared->over) break;
    if (ready) {
      if (ready == asio::error::operation_aborted || !acceptor.is_open()) break;
      pause.expires_after(limits.accept_pause);
      (void)co_await pause.async_wait(kTuple);
      continue;
    }
    if (shared->running >= limits.max_tasks) continue;  // the other listener took the last place
    auto socket = std::make_shared<tcp::socket>(ex);
    std::error_code ec;
    acceptor.accept(*socket, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;  // taken back by its client
    if (ec) {
      if (!acceptor.is_open()) break;
      pause.expires_after(limits.accept_pause);
      (void)co_await pause.async_wait(kTuple);
      continue;
    }
    ++shared->running;
    shared->live.insert(socket);
    asio::co_spawn(ex, serve(shared, socket, limits), asio::detached);
  }
}

void close_all(WaitShared& shared, LoopbackListeners& listeners) {
  // Set first, so that tasks and loops woken by the closes below see that the wait has ended.
  shared.over = true;
  std::error_code ignored;
  listeners.v4.close(ignored);
  if (listeners.v6) listeners.v6->close(ignored);
  for (const auto& s : shared.live) s->close(ignored);
  shared.live.clear();
  for (auto& t : shared.finished) {
    if (t) wipe_string(*t);
  }
  shared.finished.clear();
  shared.wake.cancel();
}

}  // namespace

std::string_view oauth_loopback_page() { return kPage; }

std::string oauth_loopback_answer_text() {
  std::string out =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: " +
      std::to_string(kPage.size()) +
      "\r\n"
      "Cache-Control: no-store\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Connection: close\r\n"
      "\r\n";
  out += kPage;
  return out;
}

std::expected<LoopbackListeners, std::error_code> loopback_listen(const asio::any_io_executor& strand) {
  for (int attempt = 1;; ++attempt) {
    std::error_code ec;
    tcp::acceptor v4(strand);
    const tcp::endpoint any_v4(asio::ip::address_v4::loopback(), 0);
    v4.open(any_v4.protocol(), ec);
    if (!ec) v4.bind(any_v4, ec);
    if (!ec) v4.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(ec);
    const auto port = v4.local_endpoint(ec).port();
    if (ec) return std::unexpected(ec);

    tcp::acceptor v6(strand);
    const tcp::endpoint at_v6(asio::ip::address_v6::loopback(), port);
    std::error_code ec6;
    v6.open(at_v6.protocol(), ec6);
    if (!ec6) v6.set_option(asio::ip::v6_only(true), ec6);
    if (!ec6) v6.bind(at_v6, ec6);
    if (!ec6) v6.listen(asio::socket_base::max_listen_connections, ec6);
    if (!ec6) return LoopbackListeners{std::move(v4), std::move(v6), port};
    // Only these errors concern the port. Starting over drops v4 and draws another number on tries
    // 1 to 7; the eighth settles for IPv4 alone. Other errors, such as a machine without IPv6,
    // would not change with the port, so they settle for it at once.
    const bool retry = ec6 == asio::error::address_in_use || ec6 == asio::error::access_denied;
    if (retry && attempt < kBindAttempts) continue;  // a new port for both
    return LoopbackListeners{std::move(v4), std::nullopt, port};
  }
}

std::optional<std::string> oauth_request_target(std::string_view line) {
  if (!text_utf8_valid(line)) return std::nullopt;
  const auto first = line.find(' ');
  if (first == std::string_view::npos || line.substr(0, first) != "GET") return std::nullopt;
  const std::string_view rest = line.substr(first + 1);
  // Without a second space the rest of the line is the target: "GET /x" gives "/x", while two
  // spaces after GET give an empty one.
  return std::string(rest.substr(0, rest.find(' ')));
}

// The listeners and the text behind expected_state are only referred to and must outlive the wait.
// The listeners come back closed, so each pair serves one wait.
asio::awaitable<std::expected<SecretText, BrowserError>> loopback_wait(LoopbackListeners& listeners,
                                                                      std::string_view expected_state,
                                                                      Clock::time_point deadline,
                                                                      std::function<bool()> cancelled,
                                                                      LoopbackLimits limits) {
  auto ex = co_await asio::this_coro::executor;
  auto shared = std::make_shared<WaitShared>(ex);
  // Which listener accepts first is left to chance, so neither is favoured.
  static thread_local std::minstd_rand pick{std::random_device{}()};
  std::vector<tcp::acceptor*> acceptors{&listeners.v4};
  if (listeners.v6) acceptors.push_back(&*listeners.v6);
  if (acceptors.size() == 2 && (pick() & 1U)) std::swap(acceptors[0], acceptors[1]);
  for (auto* a : acceptors) asio::co_spawn(ex, accept_loop(shared, *a, limits), asio::detached);

  std::expected<SecretText, BrowserError> answer = std::unexpected(BrowserError{.error = SignInError::timed_out});
  while (true) {
    // Emptied before the clock is read, so a redirect already queued wins over a deadline that has
    // just passed.
    while (!shared->finished.empty()) {
      std::optional<std::string> target = std::move(shared->finished.front());
      shared->finished.pop_front();
      if (!target) continue;
      // Any other outcome of the parse is a stray request, and the loop goes on to the next
      // target.
      RedirectResult parsed = oauth_redirect_parse(*target, expected_state);
      wipe_string(*target);
      if (auto* code = std::get_if<SecretText>(&parsed)) {
        answer = std::move(*code);
        // The browser keeps its page: a target is queued only after serve has written the answer
        // and closed that socket.
        close_all(*shared, listeners);
        co_return std::move(answer);
      }
      if (auto* error = std::get_if<BrowserError>(&parsed)) {
        answer = std::unexpected(std::move(*error));
        close_all(*shared, listeners);
        co_return std::move(answer);
      }
    }
    const auto now = Clock::now();
    if (now >= deadline || (cancelled && cancelled())) break;
    // With 250 ms left and a poll of 100 ms, the sleeps are 100, 100 and 50 ms; a finished task
    // cuts one short.
    shared->wake.expires_at(std::min(deadline, now + limits.cancel_poll));
    (void)co_await shared->wake.async_wait(kTuple);
  }
  close_all(*shared, listeners);
  co_return std::move(answer);
}

std::size_t loopback_tasks_running() { return g_tasks.load(); }

}  // namespace quillory::desktop
