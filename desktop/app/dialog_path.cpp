/*
 * Turns a file dialog's answer, either a plain path or a file URL, into a local path. URLs are
 * split into segments first and decoded one by one, so an encoded slash cannot pass for a
 * separator.
 */
#include "desktop/app/dialog_path.h"

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quillory::desktop {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it stays as text: "a%20b" becomes "a b", while "100%" is
// unchanged.
std::optional<std::string> percent_decode_segment(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]);
      const int lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  // Checked after decoding, since "%2F" would add a path level and "%00" would end the path early
  // in C calls.
  if (!text_utf8_valid(out) || out.find('/') != std::string::npos || out.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return out;
}

// "scheme:" at the start: letters first, then letters, digits, "+", "-", ".".
std::optional<std::size_t> scheme_end(std::string_view s) {
  if (s.empty() || !ascii_alpha(s[0])) return std::nullopt;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return i;
    if (!ascii_alnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> dialog_path_to_local(std::string_view answer) {
  const auto colon = scheme_end(answer);
  if (!colon || answer.substr(*colon, 3) != "://") return std::string(answer);  // a plain path
  std::string scheme(answer.substr(0, *colon));
  for (auto& c : scheme) c = ascii_to_lower(c);
  std::string_view rest = answer.substr(*colon + 3);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;  // no path: cannot be a base
  const std::string_view host = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);
  // Cut before decoding, so a "%3F" within a name survives as "?".
  if (const auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
  if (!(host.empty() || host == "localhost") || scheme != "file") return std::nullopt;
  std::string out;
  std::size_t start = 1;
  // Equality is allowed so that a trailing slash yields one last empty segment: "/a/" gives "a"
  // and "", and comes out as "/a/".
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto segment = percent_decode_segment(path.substr(start, end - start));
    if (!segment) return std::nullopt;
    out.push_back('/');
    out += *segment;
    start = end + 1;
  }
  return out;
}

}  // namespace quillory::desktop
