// HTML escaping of element content.
#include "core/text/html_escape.h"

namespace quillory {

// Works byte by byte in one pass. An entity already in the text is escaped again, so escape only
// once.
std::string html_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace quillory
