// UntrustedTlsServer: a TLS endpoint on 127.0.0.1 whose certificate is
// self-signed and fresh, so no trust store knows it. It accepts connections
// and attempts the handshake until it is destroyed; clients that verify
// certificates must refuse it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace quillory::desktop::testing {

class UntrustedTlsServer {
 public:
  UntrustedTlsServer();
  UntrustedTlsServer(const UntrustedTlsServer&) = delete;
  UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;
  ~UntrustedTlsServer();

  [[nodiscard]] std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] int handshakes_tried() const { return tried_; }

 private:
  void serve();

  int listener_ = -1;
  std::uint16_t port_ = 0;
  void* ctx_ = nullptr;  // SSL_CTX
  std::atomic<bool> stopping_{false};
  std::atomic<int> tried_{0};
  std::thread thread_;
};

}  // namespace quillory::desktop::testing
