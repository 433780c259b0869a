// One HTTP exchange over libcurl under the transport rules every outside
// request of the program keeps.
//
//   CurlHandles handles;                       // reused connections
//   HttpRequest request{.method = "GET", .url = base + "/drive/v3/files?..."};
//   request.bearer = SecretText(token);
//   auto answer = http_exchange(handles, request, rules);
//
// Rules: http and https only; every address is https unless the rules allow
// plain http to a loopback host (tests against a local fake). Certificates
// are always verified against the system store. Redirects are followed by
// hand up to `max_redirects`, each target checked against the same address
// rule; the bearer token goes only to the request's own scheme, host and port.
// The request's time limit covers the whole exchange, those redirects
// included; a stall limit, when set, ends a transfer that stops moving.
// The answer body is capped: a Content-Length over the cap stops the transfer
// before any byte is read, and so does the cap being passed while reading.
// A method, address, header line or bearer token outside its grammar (a line
// break in a token from a token endpoint, a blank in a next link) is not
// sent, and neither is a redirect to such an address (request_text.h).
// A set stop flag (or a `cancelled` that answers true) aborts a transfer
// within a second. Location, Retry-After and Range
// are copied as raw header text, absent when a byte is neither a tab nor in
// 32..126. The Authorization header and the request's header list are zeroed
// before they are freed.
//
// Threads: a CurlHandles may be shared; each exchange takes a handle of its
// own for its duration.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent for every method but GET and DELETE
  std::optional<SecretText> bearer;  // "Authorization: Bearer ..." to the request's own origin only

  static HttpRequest make(std::string method, std::string url, std::string body = {}) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
  }
};

struct HttpAnswer {
  std::uint16_t status = 0;
  std::string body;
  std::optional<std::string> location;
  std::optional<std::string> retry_after;
  std::optional<std::string> range;  // what an upload session kept
};

enum class TransportFailure : std::uint8_t {
  not_sent,            // the request could not be built or sent as asked
  redirect_failed,     // too many redirects, or one without a usable target
  disallowed_address,  // an address (a redirect target included) that breaks the rule
  timed_out,
  could_not_connect,   // an untrusted certificate included
  lost_connection,     // a truncated answer included
  too_large,           // the answer passed the cap
  stopped,             // the stop flag was set
};

struct ExchangeRules {
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds request_timeout{120'000};  // the whole exchange, every redirect followed included
  // A transfer that moves fewer than `stall_speed` bytes a second (either
  // way) for `stall_time` ends as timed out; zero: no such rule.
  std::chrono::seconds stall_time{0};
  std::size_t stall_speed = 0;
  std::size_t answer_cap = 16 * 1024 * 1024;
  int max_redirects = 0;
  bool loopback_http = false;
  const std::atomic<bool>* stop = nullptr;
  // Asked as the transfer runs (at least once a second): true ends it as a
  // set stop flag does.
  std::function<bool()> cancelled;
  // https only: plain http refused by libcurl itself, whatever the address.
  bool https_only = false;
  // A PEM file of the authorities to trust in place of the system store;
  // empty: the system store. Verification is never turned off.
  std::string ca_file;
};

// True for an https address, or an http one to a loopback host when allowed.
[[nodiscard]] bool address_allowed(std::string_view url, bool loopback_http);
// True when `base` is an http address of a loopback host: the only case in
// which plain http is allowed at all.
[[nodiscard]] bool is_loopback_http_base(std::string_view base);

// Scheme, host and port equal (a missing port is the scheme's default);
// false when either does not parse.
[[nodiscard]] bool urls_share_origin(std::string_view a, std::string_view b);

// Whether an upload session's address may take the content: it keeps the
// transport rule and lies where the service does, on the origin of `base`,
// or over https on the default port on one of `hosts` (a name starting with
// "." stands for every name below it). The address comes from the service's
// answer; anywhere else the bytes would leave the service.
[[nodiscard]] bool upload_address_allowed(std::string_view url, std::string_view base,
                                          std::span<const std::string_view> hosts, bool loopback_http);

// A small pool of curl handles, so connections are reused between requests.
class CurlHandles {
 public:
  CurlHandles();
  CurlHandles(const CurlHandles&) = delete;
  CurlHandles& operator=(const CurlHandles&) = delete;
  ~CurlHandles();

  // False when libcurl could not be started.
  [[nodiscard]] bool usable() const { return usable_; }

  void* take();
  void give_back(void* handle);

 private:
  std::mutex mutex_;
  std::vector<void*> idle_;
  bool usable_ = false;
};

[[nodiscard]] std::expected<HttpAnswer, TransportFailure> http_exchange(CurlHandles& handles,
                                                                        const HttpRequest& request,
                                                                        const ExchangeRules& rules);

}  // namespace quillory::desktop
