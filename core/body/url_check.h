// Whether a text parses as an absolute URL under the URL Standard.
//
// Only what the body policy needs: the value is parsed with no base URL, and
// the answer is the parsed scheme (lower-case) or none when parsing fails. A
// relative reference has no scheme and so fails. Hosts of special schemes go
// through the standard's host parser (domain to ASCII by UTS #46 with ICU,
// IPv4 and IPv6 forms); other schemes get the opaque-host rules. Paths,
// queries and fragments never make a parse fail. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory {

[[nodiscard]] std::optional<std::string> url_parse_absolute_scheme(std::string_view input);

}  // namespace quillory
