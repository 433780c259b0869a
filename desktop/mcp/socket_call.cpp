#include "desktop/mcp/socket_call.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/unique_fd.h"
#include "core/json/json_read.h"
#include "desktop/pipe/wire/pipe_wire.h"
#include "pipe/process_identity.h"

namespace quillory::desktop {

namespace {

using nlohmann::json;

// The socket wants the whole request within 5 seconds of taking the
// connection; the work itself has no limit, so neither has the wait for it.
constexpr int kSendSeconds = 5;

SocketAnswer outcome(SocketOutcome o) { return SocketAnswer{.outcome = o}; }

SocketAnswer refusal(PipeRefusalCode code) {
  return SocketAnswer{.outcome = SocketOutcome::refused,
                      .code = std::string(pipe_refusal_code_text(code)),
                      .message = std::string(pipe_refusal_message(code))};
}

bool send_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_exactly(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const auto n = ::recv(fd, out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

SocketAnswer read_answer(int fd) {
  std::array<std::uint8_t, kPipeLengthBytes> prefix{};
  if (!read_exactly(fd, prefix.data(), prefix.size())) return outcome(SocketOutcome::failed);
  const std::uint32_t length = pipe_frame_length(prefix);
  if (length > kPipeAnswerMaxBytes) return outcome(SocketOutcome::failed);
  std::vector<std::uint8_t> payload(length);
  if (!read_exactly(fd, payload.data(), payload.size())) return outcome(SocketOutcome::failed);
  auto parsed = json_parse_value_bytes(payload);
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

std::filesystem::path claude_socket_path(const std::filesystem::path& data_dir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return {};
  return std::filesystem::path(runtime) / pipe_name_for_data_dir(data_dir);
}

SocketAnswer socket_call(const std::filesystem::path& socket, std::string_view tool, const json& args) {
  const std::string request =
      json{{"version", 1}, {"tool", tool}, {"args", args}}.dump(-1, ' ', false, json::error_handler_t::replace);
  if (request.size() > kPipeRequestMaxBytes) return refusal(PipeRefusalCode::request_too_large);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& path = socket.native();
  if (path.empty() || path.size() >= sizeof addr.sun_path) return outcome(SocketOutcome::not_running);
  std::memcpy(addr.sun_path, path.data(), path.size());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.ok()) return outcome(SocketOutcome::failed);
  int rc = 0;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // No socket file, or one that nobody serves (left by a program that
    // ended): the program isn't running on this data folder.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) return outcome(SocketOutcome::not_running);
    return outcome(SocketOutcome::failed);
  }
  // Only our own user's program gets the request: a socket served by anyone
  // else is not Quillory's.
  const auto peer = peer_token_facts(fd.get());
  if (!peer || peer->user != own_process_token_facts().user) return outcome(SocketOutcome::not_running);

  const timeval send_limit{.tv_sec = kSendSeconds, .tv_usec = 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  if (!send_all(fd.get(), pipe_frame(request))) return outcome(SocketOutcome::failed);
  return read_answer(fd.get());
}

}  // namespace quillory::desktop
