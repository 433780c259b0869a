#include "desktop/pipe/pipe_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "desktop/commands/claude/claude_tools.h"
#include "desktop/logging/log.h"
#include "desktop/pipe/pipe_dispatch.h"
#include "desktop/pipe/identity/process_identity.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kNotStarted = "the Claude pipe was not started, so Claude can't reach Quillory: ";
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr auto kFullPause = std::chrono::milliseconds(10);

using Socket = asio::local::stream_protocol::socket;

std::string errno_text() { return std::strerror(errno); }

// The folder that holds the socket: a real folder of ours that nobody else
// may enter.
std::expected<std::filesystem::path, std::string> runtime_folder(const PipeSettings& settings) {
  std::filesystem::path dir;
  if (settings.runtime_dir) {
    dir = *settings.runtime_dir;
  } else {
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    if (env == nullptr || *env == '\0') return std::unexpected(std::string("XDG_RUNTIME_DIR is not set"));
    dir = env;
  }
  if (!dir.is_absolute()) return std::unexpected("the runtime folder " + dir.string() + " is not an absolute path");
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected("the runtime folder " + dir.string() + ": " + errno_text());
  if (!S_ISDIR(st.st_mode)) return std::unexpected("the runtime folder " + dir.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return std::unexpected("the runtime folder " + dir.string() + " is not the user's own");
  if ((st.st_mode & 07777) != 0700) {
    return std::unexpected("the runtime folder " + dir.string() + " is open to other users");
  }
  return dir;
}

std::expected<sockaddr_un, std::string> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof addr.sun_path) return std::unexpected("the socket path " + text + " is too long");
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// What is already at the socket's path: nothing, or a stale socket of ours
// (removed here). A live socket of ours, or anything else, stops the start.
std::expected<void, std::string> clear_the_way(const std::filesystem::path& path, const sockaddr_un& addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(path.string() + ": " + errno_text());
  }
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
    return std::unexpected(path.string() + " is in the way and is not Quillory's socket");
  }
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::unexpected("socket: " + errno_text());
  const int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int err = errno;
  ::close(probe);
  if (rc == 0) return std::unexpected(std::string("another copy of Quillory is serving Claude for these notes"));
  if (err != ECONNREFUSED) return std::unexpected(path.string() + ": " + std::strerror(err));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(path.string() + ": " + errno_text());
  return {};
}

}  // namespace

struct PipeServer::Shared {
  Shared(Runtime& rt, std::filesystem::path p, PipeHandler h, PipeSettings s)
      : runtime(rt),
        path(std::move(p)),
        handler(std::move(h)),
        settings(std::move(s)),
        strand(asio::make_strand(rt.io())),
        acceptor(strand) {}

  Runtime& runtime;
  const std::filesystem::path path;
  const PipeHandler handler;
  const PipeSettings settings;
  asio::strand<asio::io_context::executor_type> strand;
  asio::local::stream_protocol::acceptor acceptor;  // used on the strand only
  dev_t device = 0;                                  // the socket file we made
  ino_t inode = 0;
  std::atomic<std::size_t> active{0};
  std::atomic<bool> stopped{false};
};

namespace {

// One connection: its socket, and a deadline that closes it. `phase` tells
// a deadline that fired late from the one armed now; it is atomic because the
// answer is written (and the deadline re-armed) from the pool thread that ran
// the request, while a stale deadline's handler may read it on the strand.
struct PipeConnection {
  explicit PipeConnection(Socket s) : socket(std::move(s)), deadline(socket.get_executor()) {}
  Socket socket;
  asio::steady_timer deadline;
  std::atomic<std::uint64_t> phase = 0;
};

void arm(const std::shared_ptr<PipeConnection>& c, std::chrono::milliseconds timeout) {
  const std::uint64_t phase = ++c->phase;
  c->deadline.expires_after(timeout);
  c->deadline.async_wait([c, phase](const std::error_code& ec) {
    if (ec || c->phase != phase) return;
    std::error_code ignored;
    c->socket.close(ignored);
  });
}

void disarm(const std::shared_ptr<PipeConnection>& c) {
  ++c->phase;
  c->deadline.cancel();
}

// A small request arrives whole with its length in one read; only a larger
// one needs a buffer of its own, allocated once its length is accepted.
constexpr std::size_t kFirstReadBytes = 4096;

asio::awaitable<void> pipe_serve_connection(std::shared_ptr<PipeServer::Shared> s, std::shared_ptr<PipeConnection> c) {
  struct Leave {
    PipeServer::Shared& s;
    ~Leave() { --s.active; }
  } leave{*s};
  const auto timeout = s->settings.io_timeout;
  std::error_code ec;

  arm(c, timeout);
  std::array<std::uint8_t, kFirstReadBytes> first{};
  std::size_t got = 0;
  while (got < kPipeLengthBytes) {
    auto read = c->socket.async_read_some(asio::buffer(first.data() + got, first.size() - got),
                                          asio::redirect_error(asio::use_awaitable, ec));
    got += co_await std::move(read);
    if (ec) co_return;  // cut short, failed or too slow: closed without an answer
  }

  std::vector<std::uint8_t> frame;
  const std::uint32_t length = pipe_frame_length(std::span<const std::uint8_t, kPipeLengthBytes>(first.data(), kPipeLengthBytes));
  if (length > kPipeRequestMaxBytes) {
    frame = pipe_reply_encode(pipe_refusal(PipeRefusalCode::request_too_large));
  } else {
    // Whatever the client sent past its frame is not part of the request.
    const std::size_t here = std::min<std::size_t>(got - kPipeLengthBytes, length);
    std::span<const std::uint8_t> payload(first.data() + kPipeLengthBytes, here);
    std::vector<std::uint8_t> rest;
    if (here < length) {
      rest.resize(length);
      std::copy(payload.begin(), payload.end(), rest.begin());
      auto read_rest = asio::async_read(c->socket, asio::buffer(rest.data() + here, length - here),
                                        asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(read_rest);
      if (ec) co_return;
      payload = rest;
    }
    disarm(c);  // the work itself has no time limit
    // The answer is framed and its write started on the pool thread that ran
    // the request: the client has it without a hop back to the strand.
    auto work = run_blocking_and_stay(s->runtime, [&s, payload] {
      try {
        return pipe_reply_encode(s->handler(payload));
      } catch (...) {
        log_error(kLogPipe, "a Claude request panicked");
        return pipe_reply_encode(pipe_refusal(PipeRefusalCode::failed));
      }
    });
    frame = co_await std::move(work);
  }

  arm(c, timeout);
  auto write = asio::async_write(c->socket, asio::buffer(frame), asio::redirect_error(asio::use_awaitable, ec));
  co_await std::move(write);
  // Then wait for the client to close its end, dropping whatever it still sends.
  while (!ec) {
    auto drain = c->socket.async_read_some(asio::buffer(first), asio::redirect_error(asio::use_awaitable, ec));
    co_await std::move(drain);
  }
  disarm(c);
  std::error_code ignored;
  c->socket.shutdown(Socket::shutdown_both, ignored);
  c->socket.close(ignored);
}

asio::awaitable<void> pipe_listen_loop(std::shared_ptr<PipeServer::Shared> s) {
  const uid_t own = own_process_token_facts().user;
  asio::steady_timer pause(s->strand);
  std::error_code ec;
  while (!s->stopped) {
    if (s->active >= s->settings.max_connections) {
      // Further clients wait in the listen backlog until a connection ends.
      pause.expires_after(kFullPause);
      auto wait = pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(wait);
      continue;
    }
    // Connections share the listener's strand: their own steps are short (the
    // request runs on the pool), and starting one there wakes no other thread.
    Socket socket(s->strand);
    auto accept = s->acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
    co_await std::move(accept);
    if (s->stopped) break;
    if (ec) {
      log_warn(kLogPipe, "a Claude pipe connection failed: " + ec.message());
      pause.expires_after(kRetryPause);
      auto wait = pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      co_await std::move(wait);
      continue;
    }
    const auto peer = peer_token_facts(socket.native_handle());
    if (!peer || peer->user != own) {
      log_warn(kLogPipe, peer ? "the Claude pipe refused a client of another user (uid " + std::to_string(peer->user) + ")"
                              : "the Claude pipe refused a client it could not identify: " + peer.error());
      std::error_code ignored;
      socket.close(ignored);
      continue;
    }
    ++s->active;
    auto c = std::make_shared<PipeConnection>(std::move(socket));
    auto executor = c->socket.get_executor();
    asio::co_spawn(executor, pipe_serve_connection(s, std::move(c)), asio::detached);
  }
}

}  // namespace

PipeServer::~PipeServer() { stop(); }

const std::filesystem::path& PipeServer::socket_path() const { return shared_->path; }

std::size_t PipeServer::active() const { return shared_->active; }

void PipeServer::stop() {
  if (shared_->stopped.exchange(true)) return;
  asio::post(shared_->strand, [s = shared_] {
    std::error_code ignored;
    s->acceptor.close(ignored);
  });
  // Only the file we made goes; a later copy's socket stays.
  struct stat st {};
  if (::lstat(shared_->path.c_str(), &st) == 0 && st.st_dev == shared_->device && st.st_ino == shared_->inode) {
    ::unlink(shared_->path.c_str());
  }
}

std::shared_ptr<PipeServer> pipe_listen(Runtime& runtime, const std::filesystem::path& data_dir, PipeHandler handler,
                                        PipeSettings settings) {
  auto fail = [](const std::string& why) -> std::shared_ptr<PipeServer> {
    log_error(kLogPipe, std::string(kNotStarted) + why);
    return nullptr;
  };
  auto dir = runtime_folder(settings);
  if (!dir) return fail(dir.error());
  const auto path = *dir / pipe_name_for_data_dir(data_dir);
  auto addr = address_of(path);
  if (!addr) return fail(addr.error());
  if (auto clear = clear_the_way(path, *addr); !clear) return fail(clear.error());

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket: " + errno_text());
  // Made owner-only from its first moment, then set so for certain.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  const int bind_errno = errno;
  ::umask(old_mask);
  struct stat st {};
  if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const std::string why = path.string() + ": " + (bound != 0 ? std::strerror(bind_errno) : errno_text());
    ::close(fd);
    if (bound == 0) ::unlink(path.c_str());
    return fail(why);
  }

  auto shared = std::make_shared<PipeServer::Shared>(runtime, path, std::move(handler), std::move(settings));
  shared->device = st.st_dev;
  shared->inode = st.st_ino;
  std::error_code ec;
  shared->acceptor.assign(asio::local::stream_protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    ::unlink(path.c_str());
    return fail(ec.message());
  }
  asio::co_spawn(shared->strand, pipe_listen_loop(shared), asio::detached);
  return std::make_shared<PipeServer>(std::move(shared));
}

std::shared_ptr<PipeServer> pipe_start(const std::shared_ptr<AppHandle>& handle,
                                       const std::optional<std::filesystem::path>& data_dir, PipeSettings settings) {
  if (!data_dir) {
    log_error(kLogPipe, "the Claude pipe was not started: there is no data folder");
    return nullptr;
  }
  // Weak: the server may be kept among the handle's states.
  PipeHandler handler = [weak = std::weak_ptr<AppHandle>(handle)](std::span<const std::uint8_t> payload) {
    return pipe_request_dispatch(weak.lock(), payload);
  };
  return pipe_listen(handle->runtime(), *data_dir, std::move(handler), std::move(settings));
}

}  // namespace quillory::desktop
