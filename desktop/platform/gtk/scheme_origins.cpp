#include "desktop/platform/gtk/scheme_origins.h"

#include <glib.h>

#include <cctype>

#include "core/crypto/sha256.h"

namespace quillory::platform::gtk {

std::string page_url(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string url(kPageOrigin);
  url += '/';
  url += path;
  return url;
}

bool is_page_url(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri.starts_with(prefix) || uri == kPageOrigin;
}

namespace {

// The scheme name of an "http://<name>.localhost" token, or empty.
std::string_view http_form_name(std::string_view token) {
  constexpr std::string_view head = "http://";
  constexpr std::string_view tail = ".localhost";
  if (!token.starts_with(head) || !token.ends_with(tail)) return {};
  std::string_view name = token.substr(head.size(), token.size() - head.size() - tail.size());
  if (name.empty()) return {};
  for (char c : name) {
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-') return {};
  }
  return name;
}

}  // namespace

std::string csp_with_scheme_origins(std::string_view csp) {
  std::string out;
  out.reserve(csp.size());
  std::size_t i = 0;
  while (i < csp.size()) {
    // Sources are separated by white space and directives by ";": rewrite
    // whole tokens only, never a part of one.
    const std::size_t end = csp.find_first_of(" \t;", i);
    const std::size_t stop = end == std::string_view::npos ? csp.size() : end;
    const std::string_view token = csp.substr(i, stop - i);
    if (const auto name = http_form_name(token); !name.empty()) {
      out.append(name).append("://localhost");
    } else {
      out.append(token);
    }
    if (stop < csp.size()) out += csp[stop];
    i = stop + 1;
  }
  return out;
}

std::string csp_script_hash(std::string_view script) {
  const auto digest = sha256_digest(script);
  gchar* b64 = g_base64_encode(digest.data(), digest.size());
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

}  // namespace quillory::platform::gtk
