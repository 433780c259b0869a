/*
 * Carries one tool call over a Unix socket to the running program and turns the result, good or
 * bad, into a SocketAnswer. socket_call builds the request, connects, checks that the peer runs as
 * the same user, sends one frame and leaves the reply to read_answer. A single deadline covers the
 * exchange: the helpers receive a point in time, not a duration, so that partial sends and reads
 * can't stretch the wait. Each call opens its own connection.
 */
#include "desktop/mcp/socket_call.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/unique_fd.h"
#include "core/json/json_read.h"
#include "desktop/pipe/wire/pipe_wire.h"
#include "desktop/pipe/identity/process_identity.h"

namespace quillory::desktop {

namespace {

using nlohmann::json;

using Clock = SocketClock;

SocketAnswer outcome(SocketOutcome o) { return SocketAnswer{.outcome = o}; }

// Gives a refusal decided here the same shape as one read from the program, so callers can handle
// both alike.
SocketAnswer refusal(PipeRefusalCode code) {
  return SocketAnswer{.outcome = SocketOutcome::refused,
                      .code = std::string(pipe_refusal_code_text(code)),
                      .message = std::string(pipe_refusal_message(code))};
}

enum class Io { done, broken, late };

// Waits until `fd` is ready for `events` (or hung up: the read or write that
// follows says so) or the deadline passes.
Io wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as late. A poll that runs
    // out returns 0, and the next turn finds the deadline passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Io::late;
    pollfd p{.fd = fd, .events = events, .revents = 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Io::broken;
    if (n > 0) return Io::done;
  }
}

Io send_all(int fd, const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (const Io ready = wait_for(fd, POLLOUT, deadline); ready != Io::done) return ready;
    // MSG_DONTWAIT keeps the call from blocking past the deadline if the socket is no longer
    // ready; EAGAIN goes back to wait_for. MSG_NOSIGNAL turns a closed peer into an error instead
    // of a SIGPIPE, which by default ends the process.
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Io::broken;
    sent += static_cast<std::size_t>(n);
  }
  return Io::done;
}

Io read_exactly(int fd, std::uint8_t* out, std::size_t size, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    if (const Io ready = wait_for(fd, POLLIN, deadline); ready != Io::done) return ready;
    const auto n = ::recv(fd, out + got, size - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the peer closed before all the bytes came, which is broken here even if some
    // arrived.
    if (n <= 0) return Io::broken;
    got += static_cast<std::size_t>(n);
  }
  return Io::done;
}

SocketAnswer unsent(Io io) { return outcome(io == Io::late ? SocketOutcome::timed_out : SocketOutcome::failed); }

SocketAnswer read_answer(int fd, Clock::time_point deadline) {
  std::array<std::uint8_t, kPipeLengthBytes> prefix{};
  if (const Io io = read_exactly(fd, prefix.data(), prefix.size(), deadline); io != Io::done) return unsent(io);
  const std::uint32_t length = pipe_frame_length(prefix);
  // Checked before the buffer is allocated, as the length is only the peer's word.
  if (length > kPipeAnswerMaxBytes) return outcome(SocketOutcome::failed);
  std::vector<std::uint8_t> payload(length);
  if (const Io io = read_exactly(fd, payload.data(), payload.size(), deadline); io != Io::done) return unsent(io);
  auto parsed = json_parse_value_bytes(payload);
  // The answer is an object with exactly one member, ok or refused; both together, or anything
  // extra, fail.
  if (!parsed || !parsed->is_object() || parsed->size() != 1) return outcome(SocketOutcome::failed);
  if (const auto ok = parsed->find("ok"); ok != parsed->end()) {
    return SocketAnswer{.outcome = SocketOutcome::answered, .value = std::move(*ok)};
  }
  const auto refused = parsed->find("refused");
  if (refused == parsed->end() || !refused->is_object()) return outcome(SocketOutcome::failed);
  const auto code = refused->find("code");
  const auto message = refused->find("message");
  if (code == refused->end() || !code->is_string() || message == refused->end() || !message->is_string()) {
    return outcome(SocketOutcome::failed);
  }
  return SocketAnswer{.outcome = SocketOutcome::refused,
                      .code = code->get<std::string>(),
                      .message = message->get<std::string>()};
}

}  // namespace

std::chrono::milliseconds socket_call_timeout() {
#ifdef NDEBUG
  return kSocketCallTimeout;
#else
  // Read in debug builds only. The whole text must be a number from 1 to 4294967295: 250 gives 250
  // ms, while 250ms, 0 and an empty text fall back to the default.
  const char* value = std::getenv("QUILLORY_MCP_TIMEOUT_MS");
  if (value == nullptr) return kSocketCallTimeout;
  const std::string_view text(value);
  std::uint32_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || ms == 0) return kSocketCallTimeout;
  return std::chrono::milliseconds(ms);
#endif
}

std::filesystem::path claude_socket_path(const std::filesystem::path& data_dir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset or relative directory gives an empty path, which socket_call reports as not_running.
  if (runtime == nullptr || runtime[0] != '/') return {};
  return std::filesystem::path(runtime) / pipe_name_for_data_dir(data_dir);
}

SocketAnswer socket_call(const std::filesystem::path& socket, std::string_view tool, const json& args,
                         Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return outcome(SocketOutcome::timed_out);
  // The replace handler writes U+FFFD for bytes that aren't valid UTF-8, where the default one
  // would throw.
  const std::string request =
      json{{"version", 1}, {"tool", tool}, {"args", args}}.dump(-1, ' ', false, json::error_handler_t::replace);
  if (request.size() > kPipeRequestMaxBytes) return refusal(PipeRefusalCode::request_too_large);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& path = socket.native();
  // The >= keeps a byte for the closing null, which addr already holds from its zero
  // initialisation.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return outcome(SocketOutcome::not_running);
  std::memcpy(addr.sun_path, path.data(), path.size());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.ok()) return outcome(SocketOutcome::failed);
  // A program whose queue of connections is full keeps connect waiting; the
  // send time-out bounds that wait too.
  const auto ms = std::max<std::int64_t>(1, left.count());
  // A time-out of zero would mean no limit at all, hence the floor of 1 ms above. 1500 ms splits
  // into 1 s and 500000 microseconds.
  const timeval connect_limit{.tv_sec = static_cast<time_t>(ms / 1000),
                              .tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000)};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &connect_limit, sizeof connect_limit);
  int rc = 0;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR && Clock::now() < deadline);
  if (rc != 0) {
    // No socket file, or one that nobody serves (left by a program that
    // ended): the program isn't running on this data folder.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) return outcome(SocketOutcome::not_running);
    // EAGAIN is how connect reports that the send time-out ran out; EINTR gets here only once the
    // deadline has passed.
    if (errno == EAGAIN || errno == EINTR) return outcome(SocketOutcome::timed_out);
    return outcome(SocketOutcome::failed);
  }
  // Only our own user's program gets the request: a socket served by anyone
  // else is not Quillory's.
  const auto peer = peer_token_facts(fd.get());
  // Comes before send_all, so that no part of the request reaches a peer that fails the check; one
  // that can't be identified counts as a stranger.
  if (!peer || peer->user != own_process_token_facts().user) return outcome(SocketOutcome::not_running);

  if (const Io io = send_all(fd.get(), pipe_frame(request), deadline); io != Io::done) return unsent(io);
  return read_answer(fd.get(), deadline);
}

}  // namespace quillory::desktop
