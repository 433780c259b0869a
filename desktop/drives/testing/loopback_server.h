// LoopbackServer: a small HTTP/1.1 server on 127.0.0.1 for tests of the
// drive clients. It owns its Asio io_context and threads, answers every
// request through a handler (an in-memory drive), logs every request for
// golden checks, and lets a test script the next answers to requests that
// match a text: any status with any headers, a truncated body, a stall, a
// body that trickles or stops part-way, or a closed connection with no answer
// at all.
//
//   LoopbackServer server([&](const FakeRequest& r) { return drive.answer(r); });
//   server.script("GET /drive/v3/files?", FakeAnswer::status_only(503).with("Retry-After", "0"));
//   auto base = server.base();   // "http://127.0.0.1:40123"
//
// Threads: every member may be called from any thread while the server runs.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillory::desktop::testing {

struct FakeRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // before "?", still escaped
  std::string query;   // after "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  [[nodiscard]] std::string header(std::string_view name) const;
  // The query value of `name`, form-decoded; empty when absent.
  [[nodiscard]] std::string param(std::string_view name) const;
  [[nodiscard]] bool has_param(std::string_view name) const;
};

struct FakeAnswer {
  // stalls: the head and the first piece of the body are sent, then nothing
  // more while the connection stays open.
  enum class Damage : std::uint8_t { none, truncated, no_answer, stalls };

  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Damage damage = Damage::none;
  std::chrono::milliseconds stall{0};
  // The body goes in pieces of this many bytes, `piece_gap` apart, as a slow
  // line carries it; 0: at once.
  std::size_t piece = 0;
  std::chrono::milliseconds piece_gap{0};

  static FakeAnswer json(std::uint16_t status, std::string body);
  static FakeAnswer status_only(std::uint16_t status) { return bytes(status, {}); }
  static FakeAnswer bytes(std::uint16_t status, std::string body) {
    FakeAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  }
  [[nodiscard]] FakeAnswer with(std::string name, std::string value) && {
    headers.emplace_back(std::move(name), std::move(value));
    return std::move(*this);
  }
  [[nodiscard]] FakeAnswer trickled(std::size_t bytes, std::chrono::milliseconds gap) && {
    piece = bytes;
    piece_gap = gap;
    return std::move(*this);
  }
};

// Form-decodes a query value ("+" is a blank, %XX a byte).
[[nodiscard]] std::string form_decode(std::string_view text);
// Decodes %XX in a path.
[[nodiscard]] std::string percent_decode(std::string_view text);

class LoopbackServer {
 public:
  using Handler = std::function<FakeAnswer(const FakeRequest&)>;

  explicit LoopbackServer(Handler handler);
  // Listens on `at` instead (another loopback address, a chosen port).
  LoopbackServer(Handler handler, const asio::ip::tcp::endpoint& at);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  [[nodiscard]] std::string base() const;
  [[nodiscard]] std::uint16_t port() const { return port_; }

  // The next request whose "METHOD target" contains `match` gets `answer`
  // instead of the handler's; scripts are used in the order given.
  void script(std::string match, FakeAnswer answer);
  [[nodiscard]] std::size_t scripts_left() const;
  // The scripts not yet used are dropped.
  void clear_scripts();
  // Every answer waits this long first, as a distant server would.
  void set_latency(std::chrono::milliseconds latency) { latency_ = latency; }

  [[nodiscard]] std::vector<FakeRequest> log() const;
  // Requests whose "METHOD target" contains `match`.
  [[nodiscard]] std::size_t count(std::string_view match) const;
  void clear_log();

 private:
  void accept_loop();
  void serve(std::shared_ptr<asio::ip::tcp::socket> socket);
  FakeAnswer answer_for(const FakeRequest& request);

  Handler handler_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::address address_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::chrono::milliseconds> latency_{std::chrono::milliseconds(0)};
  std::thread accepting_;

  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::weak_ptr<asio::ip::tcp::socket>> sockets_;
  std::deque<std::pair<std::string, FakeAnswer>> scripts_;
  std::vector<FakeRequest> log_;
};

}  // namespace quillory::desktop::testing
