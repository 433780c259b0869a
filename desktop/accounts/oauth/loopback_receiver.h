// The loopback receiver of a sign-in: the listeners whose port goes into the
// redirect URI, and the wait for the browser's redirect.
//
//   auto listeners = loopback_listen(strand);         // 127.0.0.1 (and ::1) at one port
//   auto answer = co_await loopback_wait(*listeners, state, deadline, cancelled);
//
// Every connection gets the same short page ("You can close this tab ...")
// and is then closed; only a GET whose query carries the expected state ends
// the wait. Stray, silent, slow, oversized and malformed clients are absorbed:
// each is served by its own task, at most 32 at once (accepting pauses at 32),
// with 10 seconds for the request line (at most 16 KiB) and 10 more for the
// rest of the head (read up to 1 MiB, then dropped). Buffers that held a
// request line are zeroed.
//
// Threads: the listeners are bound to one strand, and loopback_wait must be
// awaited by a coroutine running on that strand; its connection tasks run on
// it too. Leaving the wait, however it ends, stops every connection task and
// closes both listeners.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>
#include <asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "desktop/accounts/oauth/redirect_parse.h"
#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

struct LoopbackListeners {
  asio::ip::tcp::acceptor v4;
  std::optional<asio::ip::tcp::acceptor> v6;
  std::uint16_t port = 0;
};

// The limits of one wait; tests shorten the times.
struct LoopbackLimits {
  std::size_t max_tasks = 32;
  std::chrono::milliseconds accept_pause{100};
  std::chrono::milliseconds line_time{10'000};
  std::chrono::milliseconds head_time{10'000};
  std::size_t max_line = 16'384;
  std::size_t piece = 2'048;
  std::size_t max_head = 1'048'576;
  std::chrono::milliseconds cancel_poll{100};
};

// The page every connection gets, with its seven header lines.
[[nodiscard]] std::string_view oauth_loopback_page();
[[nodiscard]] std::string oauth_loopback_answer_text();

// Binds 127.0.0.1 at a port the system picks, then ::1 at the same port
// (up to 8 pairs of attempts while ::1 answers address in use or access
// denied; then IPv4 alone). Only the IPv4 listener's error fails.
[[nodiscard]] std::expected<LoopbackListeners, std::error_code> loopback_listen(const asio::any_io_executor& strand);

// The request target of a request line: the line must be UTF-8, its first
// field exactly "GET"; the target is the second field. None otherwise.
[[nodiscard]] std::optional<std::string> oauth_request_target(std::string_view line);

// The code, or refused / failed (a browser error), or
// timed_out at the deadline or when `cancelled` answers true (checked every
// cancel_poll).
[[nodiscard]] asio::awaitable<std::expected<SecretText, BrowserError>> loopback_wait(
    LoopbackListeners& listeners, std::string_view expected_state, std::chrono::steady_clock::time_point deadline,
    std::function<bool()> cancelled, LoopbackLimits limits = {});

// How many connection tasks of all waits are running now (for tests).
[[nodiscard]] std::size_t loopback_tasks_running();

}  // namespace quillory::desktop
