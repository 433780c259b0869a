// Test support: a plain client of the Claude socket, as the bridge program
// would be one: it connects, sends one frame and reads the answer frame.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/pipe/wire/pipe_wire.h"

namespace quillory::desktop {

class PipeTestClient {
 public:
  explicit PipeTestClient(const std::filesystem::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  PipeTestClient(const PipeTestClient&) = delete;
  PipeTestClient& operator=(const PipeTestClient&) = delete;
  ~PipeTestClient() { close(); }

  [[nodiscard]] bool connected() const { return connected_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool send_frame(std::string_view payload) {
    const auto frame = pipe_frame(payload);
    return send_bytes(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
  }
  // The answer's payload, or none when the server closed without one.
  std::optional<std::string> read_answer() {
    std::string prefix(kPipeLengthBytes, '\0');
    if (!read_exactly(prefix)) return std::nullopt;
    const auto length = pipe_frame_length(std::span<const std::uint8_t, kPipeLengthBytes>(
        reinterpret_cast<const std::uint8_t*>(prefix.data()), kPipeLengthBytes));
    std::string payload(length, '\0');
    if (!read_exactly(payload)) return std::nullopt;
    return payload;
  }
  // One whole request: a frame out, the answer back, then close.
  std::optional<std::string> ask(std::string_view payload) {
    if (!connected_ || !send_frame(payload)) return std::nullopt;
    auto answer = read_answer();
    close();
    return answer;
  }
  int fd() const { return fd_; }

 private:
  bool read_exactly(std::string& out) {
    std::size_t got = 0;
    while (got < out.size()) {
      const auto n = ::recv(fd_, out.data() + got, out.size() - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace quillory::desktop
