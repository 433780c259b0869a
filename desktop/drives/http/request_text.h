// The grammar checks for outside text that goes into a request line or a
// header: a bearer token, a header line, a method and an address. Tokens and
// addresses come from token endpoints and drive answers (next links, upload
// addresses, Location), so a carriage return or line feed in one would end
// the header and start another; each check refuses such text instead.
//
//   if (!is_b64token(tokens.access_token.view())) return refused;
//
// Pure functions: any thread.
#pragma once

#include <string_view>

namespace quillory::desktop {

// A bearer token: one or more of letters, digits and "-._~+/", then any
// number of "=" (RFC 6750's b64token).
[[nodiscard]] bool is_b64token(std::string_view text);
// A method: one or more token characters (RFC 9110's tchar).
[[nodiscard]] bool is_http_method(std::string_view text);
// "Name: value" or "Name:": a token name, then a value of tabs and visible
// ASCII or blanks only.
[[nodiscard]] bool is_header_line(std::string_view text);
// An absolute address of visible ASCII characters that a URI may hold: no
// blank, control, non-ASCII byte or any of `"<>\^{|}` and the backquote.
[[nodiscard]] bool is_request_address(std::string_view text);

}  // namespace quillory::desktop
