// ShelfServer: a theme shelf on 127.0.0.1 over HTTPS, for the shelf
// client's tests, the test host and the benches. Its certificate comes from
// a TestCa made at test time; it serves files given to it (or read from a
// folder) at their paths, logs every request, counts how many answers are
// being sent at once, and misbehaves on request per path.
//
//   TestCa ca;
//   ShelfServer shelf(ca);
//   shelf.put("/themes/index.json", index_json);
//   shelf.trick("/themes/index.json", ShelfTrick::no_length);
//   auto client = theme_shelf_new(shelf.origin(), ca.pem_path());
//
// Making one sets SIGPIPE to be ignored in the process: a client may hang up
// mid-answer. Threads: every member may be called from any thread while it
// serves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/themes/testing/test_ca.h"

namespace quillory::desktop::testing {

enum class ShelfTrick : std::uint8_t {
  none,
  redirect,       // 302 to /moved<path>
  no_content,     // 204
  slow_body,      // half the body, a pause, then the rest
  cut_body,       // half the body, a pause, then the connection closes
  length_high,    // Content-Length one above the body, then a close
  length_low,     // Content-Length half the body; the rest follows it
  no_length,      // no Content-Length: the body ends when the connection closes
};

class ShelfServer {
 public:
  // `trusted`: a certificate of the authority for 127.0.0.1 and localhost;
  // `wrong_host`: one of the authority for another host only; `untrusted`:
  // one for 127.0.0.1 from an authority nobody trusts.
  enum class Identity : std::uint8_t { trusted, wrong_host, untrusted };

  explicit ShelfServer(const TestCa& ca, Identity identity = Identity::trusted);
  ShelfServer(const ShelfServer&) = delete;
  ShelfServer& operator=(const ShelfServer&) = delete;
  ~ShelfServer();

  // "https://127.0.0.1:<port>/"
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::uint16_t port() const { return port_; }

  // The file at `path` ("/themes/index.json"); files not put are read from
  // the folder, when one is set (paths with ".." are never served).
  void put(std::string path, std::string body);
  void serve_folder(std::filesystem::path root);
  void trick(std::string path, ShelfTrick trick);
  // The pause of slow_body and cut_body (default 2 s), and a wait before
  // every answer (default none), as a distant server would take.
  void set_pause(std::chrono::milliseconds pause) { pause_ = pause; }
  void set_answer_delay(std::chrono::milliseconds delay) { delay_ = delay; }

  // Requests whose target starts with `prefix`.
  [[nodiscard]] std::size_t requests(std::string_view prefix) const;
  // Every request's "METHOD target" and its headers (names lower-cased).
  struct Logged {
    std::string line;
    std::map<std::string, std::string> headers;
  };
  [[nodiscard]] std::vector<Logged> log() const;
  // The most answers that were being sent at one time.
  [[nodiscard]] int most_open() const { return most_open_.load(); }

 private:
  struct Io;
  void accept_loop();
  void serve(int fd);
  std::optional<std::string> file(const std::string& path) const;

  std::unique_ptr<Io> io_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::chrono::milliseconds> pause_{std::chrono::milliseconds(2000)};
  std::atomic<std::chrono::milliseconds> delay_{std::chrono::milliseconds(0)};
  std::atomic<int> open_{0};
  std::atomic<int> most_open_{0};
  std::thread accepting_;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, ShelfTrick> tricks_;
  std::optional<std::filesystem::path> root_;
  std::vector<Logged> log_;
  std::vector<std::thread> connections_;
  std::vector<int> sockets_;
};

}  // namespace quillory::desktop::testing
