// One request of a custom scheme ("attachment", "theme") and its answer, as
// plain values, so the rules can be tested without a web view and served by
// either shell.
//
// Pure values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillory::platform {

struct SchemeRequest {
  std::string method;
  std::string uri;                    // as the web view asked for it: "<scheme>://<authority>/<path>[?query]"
  std::optional<std::string> origin;  // the request's Origin header
};

struct SchemeAnswer {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  // The one answer of every failure: 404, Cache-Control "no-store",
  // X-Content-Type-Options "nosniff", no body.
  [[nodiscard]] static SchemeAnswer not_found();
  // 200 with the content type, "nosniff" and "no-store", and the bytes.
  [[nodiscard]] static SchemeAnswer found(std::string content_type, std::vector<std::uint8_t> body);
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// The path after "<scheme>://localhost/" of a GET request without a query or
// a fragment; none for any other method, scheme or authority.
[[nodiscard]] std::optional<std::string_view> scheme_request_path(const SchemeRequest& request,
                                                                  std::string_view scheme);

}  // namespace quillory::platform
