// The Claude socket: a Unix domain socket that only this user's processes can
// reach, serving exactly one request per connection.
//
//   auto server = pipe_start(handle, data_dir);   // none when it did not start (logged)
//
// Where: "$XDG_RUNTIME_DIR/quillory-<32 hex>.sock" (name: pipe_wire.h). The
// runtime folder must be a real folder (not a link) owned by us with mode
// 0700; the socket is made under umask 077 and set to 0600, never in the
// abstract namespace. A socket already at that path that is ours and refuses
// connections is stale and removed; one that accepts means another copy of
// the program serves this data folder; anything else there is left alone. In
// those cases the socket does not start, and the program runs without it.
//
// Who: each connection's peer user (SO_PEERCRED) must be ours; any other is
// closed without an answer and logged with its uid, never its bytes.
//
// How: the whole request frame must arrive within 5 seconds, else the
// connection closes without an answer; a length above the limit is answered
// request_too_large unread. The request runs on the blocking pool, without a
// time limit (a panic there: "a Claude request panicked", answered failed).
// Writing the answer and waiting for the client to close take at most 5
// seconds more. At most 255 connections are served at once; more wait in the
// listen backlog. No payload or answer text is ever logged.
//
// Threads: the listener and each connection are coroutines of the async
// runtime on one strand; each request runs on the blocking pool, and its
// answer is written from there. Stopping (or destroying the
// server) closes the listener and removes the socket file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "desktop/app/app_handle.h"
#include "desktop/pipe/wire/pipe_wire.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

// Answers one request payload; shared by every connection.
using PipeHandler = std::function<PipeReply(std::span<const std::uint8_t> payload)>;

struct PipeSettings {
  std::chrono::milliseconds io_timeout{5000};
  std::size_t max_connections = 255;
  // The folder that holds the socket; none: $XDG_RUNTIME_DIR.
  std::optional<std::filesystem::path> runtime_dir;
};

class PipeServer {
 public:
  struct Shared;
  explicit PipeServer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  ~PipeServer();

  [[nodiscard]] const std::filesystem::path& socket_path() const;
  // Connections being served now.
  [[nodiscard]] std::size_t active() const;
  void stop();

 private:
  std::shared_ptr<Shared> shared_;
};

// The program's socket for its data folder, its requests answered by
// pipe_request_dispatch. Called once at start-up, after AppState and the
// selection hand-over are registered.
[[nodiscard]] std::shared_ptr<PipeServer> pipe_start(const std::shared_ptr<AppHandle>& handle,
                                                     const std::optional<std::filesystem::path>& data_dir,
                                                     PipeSettings settings = {});

// The same socket with any handler (tests and benchmarks).
[[nodiscard]] std::shared_ptr<PipeServer> pipe_listen(Runtime& runtime, const std::filesystem::path& data_dir,
                                                      PipeHandler handler, PipeSettings settings = {});

}  // namespace quillory::desktop
