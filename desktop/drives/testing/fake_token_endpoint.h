// FakeTokenEndpoint: an OAuth token endpoint on loopback for refresh grants.
// It knows one client id (and secret, when given) and the refresh tokens it
// accepts, hands out "access-1", "access-2", ... with a set lifetime,
// optionally rotates the refresh token or refuses every refresh with a given
// OAuth error, and counts requests and how many ran at once.
//
//   FakeTokenEndpoint endpoint("client", std::nullopt);
//   endpoint.accept("refresh-1");
//   providers[1].token_endpoint = endpoint.url();
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/drives/testing/loopback_server.h"

namespace quillory::desktop::testing {

class FakeTokenEndpoint {
 public:
  FakeTokenEndpoint(std::string client_id, std::optional<std::string> client_secret);

  [[nodiscard]] std::string url() const { return server_.base() + "/token"; }
  [[nodiscard]] LoopbackServer& server() { return server_; }

  void accept(const std::string& refresh_token);
  void revoke(const std::string& refresh_token);
  void set_lifetime(std::optional<std::uint64_t> seconds);
  // Each refresh answers a new refresh token (and forgets the old one).
  void rotate(bool on);
  void set_delay(std::chrono::milliseconds delay);
  // Every refresh is refused with this OAuth error (as Microsoft's endpoint
  // answers "interaction_required" when a policy wants the user back); none:
  // refreshes are judged as usual.
  void refuse_with(std::optional<std::string> error);

  [[nodiscard]] int requests() const { return requests_; }
  [[nodiscard]] int most_at_once() const { return most_at_once_; }

 private:
  FakeAnswer answer(const FakeRequest& request);

  std::string client_id_;
  std::optional<std::string> client_secret_;
  mutable std::mutex mutex_;
  std::set<std::string> accepted_;
  std::optional<std::uint64_t> lifetime_ = 3600;
  bool rotate_ = false;
  std::optional<std::string> refusal_;
  std::chrono::milliseconds delay_{0};
  int issued_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<int> at_once_{0};
  std::atomic<int> most_at_once_{0};
  LoopbackServer server_;
};

}  // namespace quillory::desktop::testing
