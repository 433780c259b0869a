// The bytes answers one window's page has yet to collect. A script-message
// reply cannot carry an ArrayBuffer (WebKit turns one into a plain object),
// so the shell keeps the bytes here and replies with a one-time token; the
// init script then fetches "ipc://localhost/answer/<token>" and gets the
// bytes as the response body. Each window has its own store, and the scheme
// looks a token up only in the store of the web view that asks, so one
// window can never collect another's answer; a token is good for one
// collection. Bytes never collected (the page went away first) are dropped
// oldest first once too many or too large a total wait.
//
// Threads: any thread; the store takes its own lock.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillory::platform::gtk {

class HeldBytes {
 public:
  static constexpr std::size_t kMaxHeld = 64;
  static constexpr std::size_t kMaxHeldBytes = 64u << 20;

  explicit HeldBytes(std::size_t max_held = kMaxHeld, std::size_t max_bytes = kMaxHeldBytes)
      : max_held_(max_held), max_bytes_(max_bytes) {}

  // Keeps `bytes` and answers the token to collect them with; none when no
  // token could be made.
  [[nodiscard]] std::optional<std::string> hold(std::string bytes);
  // The bytes under `token`, which is spent by this; none for a token that
  // is unknown, spent or dropped.
  [[nodiscard]] std::optional<std::string> collect(std::string_view token);

 private:
  const std::size_t max_held_;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::deque<std::pair<std::string, std::string>> held_;  // token, bytes; oldest first
  std::size_t total_ = 0;
};

}  // namespace quillory::platform::gtk
