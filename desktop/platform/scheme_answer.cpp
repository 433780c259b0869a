/*
 * Builds the two standard answers of a custom scheme and takes the path out of a request's
 * address, by plain string work without any web view.
 */
#include "desktop/platform/scheme_answer.h"

namespace quillory::platform {

SchemeAnswer SchemeAnswer::not_found() {
  SchemeAnswer a;
  a.status = 404;
  a.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  return a;
}

SchemeAnswer SchemeAnswer::found(std::string content_type, std::vector<std::uint8_t> body) {
  SchemeAnswer a;
  a.status = 200;
  a.headers = {{"Content-Type", std::move(content_type)},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-store"}};
  a.body = std::move(body);
  return a;
}

// Compares names exactly, case included, and gives the first match. The view points into this
// answer's headers and is valid while they are unchanged.
std::optional<std::string_view> SchemeAnswer::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return std::nullopt;
}

std::optional<std::string_view> scheme_request_path(const SchemeRequest& request, std::string_view scheme) {
  if (request.method != "GET") return std::nullopt;
  const std::string_view uri = request.uri;
  if (!uri.starts_with(scheme) || uri.substr(scheme.size()).substr(0, 13) != "://localhost/") return std::nullopt;
  if (uri.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  return uri.substr(scheme.size() + 13);
}

}  // namespace quillory::platform
