/*
 * Tests the parts of a request against fixed sets of ASCII characters. Empty text, line breaks,
 * zero bytes and bytes above 126 fail every check.
 */
#include "desktop/drives/http/request_text.h"

#include <algorithm>

namespace quillory::desktop {

namespace {

bool alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool tchar(unsigned char c) { return alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos; }

bool field_char(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

// "%" is admitted, so an escaped blank (%20) passes where a plain one fails.
bool address_char(unsigned char c) {
  return c > 32 && c < 127 && std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

// "=" may stand only as a run at the end, after at least one other character: "ab+/==" passes,
// "a=b" and "==" fail.
bool is_b64token(std::string_view text) {
  const std::size_t body = text.find('=');
  const std::string_view head = text.substr(0, body);
  if (head.empty()) return false;
  const bool head_ok = std::ranges::all_of(head, [](unsigned char c) {
    return alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
  });
  return head_ok && (body == std::string_view::npos ||
                     text.find_first_not_of('=', body) == std::string_view::npos);
}

bool is_http_method(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return tchar(c); });
}

// Splits at the first colon, so the value may contain more of them or be empty. "Na me: x" fails,
// as a name admits no blank.
bool is_header_line(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::ranges::all_of(text.substr(0, colon), [](unsigned char c) { return tchar(c); }) &&
         std::ranges::all_of(text.substr(colon + 1), [](unsigned char c) { return field_char(c); });
}

bool is_request_address(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return address_char(c); });
}

}  // namespace quillory::desktop
