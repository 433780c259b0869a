// Attribute rules of the body policy.
#include "core/body/attribute_filter.h"

#include <array>
#include <cstdint>
#include <optional>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/text/unicode.h"

namespace quillory {
namespace {

// Decides for one attribute of one element whether it stays as written, is replaced by a cleaned
// value or is dropped. The public filter picks a rule by element and attribute name, and what has
// no rule is dropped. The rules for classes, styles and spans build a new value from the parts
// they accept, so unknown parts vanish without being named. A rule that accepts nothing returns an
// empty optional, which becomes a drop. No state is kept between calls.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::optional<std::string> filter_href(std::string_view value) {
  std::string stripped;
  stripped.reserve(value.size());
  std::int32_t i = 0;
  const auto len = static_cast<std::int32_t>(value.size());
  while (i < len) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(value.data(), i, len, c);
    // Malformed UTF-8 gives a negative value; its bytes are copied as they are, and the index has
    // already moved past them.
    if (c >= 0) {
      const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
      if (control || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) continue;
    }
    stripped.append(value.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  // Relative links and other schemes match none of these and lose the attribute.
  if (starts_with_ascii_ci(stripped, "http://") || starts_with_ascii_ci(stripped, "https://") ||
      starts_with_ascii_ci(stripped, "mailto:")) {
    return stripped;
  }
  return std::nullopt;
}

// Returns the number written afresh, so "007" becomes "7". Signs, spaces and empty text are
// refused.
std::optional<std::string> filter_span(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the number is at most 32 bits wide before the next
    // multiplication and cannot wrap in 64 bits, however long the text is.
    if (n > 0xFFFFFFFFull) return std::nullopt;  // overflow of the unsigned reading
  }
  // A span of 1 is what a cell has without the attribute, so dropping it changes nothing.
  if (n < 2 || n > 64) return std::nullopt;
  return std::to_string(n);
}

constexpr std::array<std::string_view, 21> kClasses = {
    "part", "phone", "code-numbered",
    "list-dash", "list-roman", "list-upper", "list-lower", "list-flower", "list-triangle",
    "tc-red", "tc-orange", "tc-green", "tc-teal", "tc-blue", "tc-purple",
    "hl-yellow", "hl-orange", "hl-green", "hl-blue", "hl-pink", "hl-purple"};

// Keeps the listed classes in the order written, repeats included, and compares case exactly: "
// part  x hl-blue " becomes "part hl-blue".
std::optional<std::string> filter_class(std::string_view value) {
  std::string kept;
  std::size_t i = 0;
  auto ascii_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (i < value.size()) {
    while (i < value.size() && ascii_ws(value[i])) ++i;
    const std::size_t start = i;
    while (i < value.size() && !ascii_ws(value[i])) ++i;
    const std::string_view piece = value.substr(start, i - start);
    // White space at the end of the value leaves one last empty piece.
    if (piece.empty()) continue;
    for (std::string_view k : kClasses) {
      if (piece == k) {
        if (!kept.empty()) kept.push_back(' ');
        kept.append(piece);
        break;
      }
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// A run of digits and dots, then directly a unit: "1.5em" splits into "1.5" and "em". A sign, a
// space before the unit or a missing unit fails; the unit's case does not matter.
bool font_size_valid(std::string_view v) {
  if (style_value_unsafe(v)) return false;
  std::size_t run = 0;
  int dots = 0;
  while (run < v.size() && ((v[run] >= '0' && v[run] <= '9') || v[run] == '.')) {
    if (v[run] == '.') ++dots;
    ++run;
  }
  if (run == 0 || dots > 1) return false;
  const std::string unit = ascii_lower(v.substr(run));
  return unit == "%" || unit == "rem" || unit == "px" || unit == "pt" || unit == "em";
}

std::optional<std::string> filter_style(std::string_view element, std::string_view value) {
  // Slots in output order: font-family, font-size, text-transform, font-variant, text-align.
  static constexpr std::array<std::string_view, 5> kProps = {
      "font-family", "font-size", "text-transform", "font-variant", "text-align"};
  // The slots are views into the value passed in and are copied out before the return. One slot
  // for each property gives a fixed output order.
  std::array<std::optional<std::string_view>, 5> slots;
  std::size_t i = 0;
  // Splits at every semicolon, even inside quotes; a quoted font name holding one falls into
  // pieces that fail their checks. Each pass moves past the semicolon, so the index ends at size +
  // 1.
  while (i <= value.size()) {
    std::size_t semi = value.find(';', i);
    if (semi == std::string_view::npos) semi = value.size();
    const std::string_view piece = value.substr(i, semi - i);
    i = semi + 1;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string prop = ascii_lower(text_trim_white_space(piece.substr(0, colon)));
    const std::string_view v = text_trim_white_space(piece.substr(colon + 1));
    int slot = -1;
    if (prop == "font-family") {
      if (font_family_list_valid(v)) slot = 0;
    } else if (prop == "font-size") {
      if (font_size_valid(v)) slot = 1;
    } else if (prop == "text-transform") {
      if (element == "span" && (v == "uppercase" || v == "lowercase")) slot = 2;
    } else if (prop == "font-variant") {
      if (element == "span" && v == "small-caps") slot = 3;
    } else if (prop == "text-align") {
      if ((element == "p" || element == "h1" || element == "h2" || element == "h3") &&
          (v == "left" || v == "center" || v == "right")) {
        slot = 4;
      }
    }
    // The last valid declaration of a property wins, and an invalid one leaves an earlier valid
    // one standing: "text-align: left; text-align: x" on a paragraph keeps "left".
    if (slot >= 0) slots[static_cast<std::size_t>(slot)] = v;
  }
  std::string out;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (!slots[s]) continue;
    if (!out.empty()) out.append("; ");
    out.append(kProps[s]);
    out.append(": ");
    out.append(*slots[s]);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

AttributeVerdict from(std::optional<std::string> v) {
  return v ? AttributeVerdict::replace(std::move(*v)) : AttributeVerdict::drop();
}

}  // namespace

// Exactly 13 characters of prefix and 64 lower-case hex digits, 77 in all; upper-case digits or
// anything after the hash is refused.
bool is_attachment_picture_url(std::string_view value) {
  constexpr std::string_view kPrefix = "attachment://";
  if (value.size() != kPrefix.size() + 64 || value.substr(0, kPrefix.size()) != kPrefix) return false;
  for (char c : value.substr(kPrefix.size())) {
    if (!lower_hex(c)) return false;
  }
  return true;
}

// Any backslash is refused because CSS escapes can spell a word such as url without its plain
// letters, which the searches below would miss. A comment opening can likewise split up a word.
bool style_value_unsafe(std::string_view value) {
  if (value.find('\\') != std::string_view::npos) return true;
  const std::string lower = ascii_lower(value);
  return lower.find("url(") != std::string::npos || lower.find("expression(") != std::string::npos ||
         lower.find("/*") != std::string::npos;
}

// Checks a comma-separated list in which each name must pass. An empty name fails, so "Arial," is
// refused: the last pass starts at the end of the text and finds nothing.
bool font_family_list_valid(std::string_view value) {
  // Checked for the whole text first, because quoted names skip the decoding loop further down.
  if (!text_utf8_valid(value)) return false;
  const std::string_view v = text_trim_white_space(value);
  if (v.empty() || style_value_unsafe(v)) return false;
  std::size_t i = 0;
  while (i <= v.size()) {
    std::size_t comma = v.find(',', i);
    if (comma == std::string_view::npos) comma = v.size();
    const std::string_view piece = text_trim_white_space(v.substr(i, comma - i));
    i = comma + 1;
    if (piece.empty()) return false;
    const char q = piece.front();
    // The size check keeps a lone quote from counting as both ends; it falls through to the loop
    // below, which refuses it.
    if (piece.size() >= 2 && (q == '\'' || q == '"') && piece.back() == q) {
      const std::string_view inside = piece.substr(1, piece.size() - 2);
      if (inside.empty() || inside.find_first_of("'\"") != std::string_view::npos) return false;
      continue;
    }
    std::int32_t k = 0;
    const auto len = static_cast<std::int32_t>(piece.size());
    while (k < len) {
      UChar32 c;
      U8_NEXT(piece.data(), k, len, c);
      if (c < 0) return false;
      if (c == ' ' || c == '-') continue;
      const auto type = static_cast<UCharCategory>(u_charType(c));
      const bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                           type == U_OTHER_NUMBER;
      // Unquoted names may hold letters and numbers of any script, spaces and hyphens; other
      // characters, such as an underscore, need quotes.
      if (!numeric && !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return false;
    }
  }
  return true;
}

// Names are compared as given, so element and attribute must arrive in lower case or the attribute
// is dropped. Class and style are allowed on every element, the others only on the elements named
// here.
AttributeVerdict body_attribute_filter(std::string_view element, std::string_view attribute,
                                       std::string_view value) {
  if (attribute == "class") return from(filter_class(value));
  if (attribute == "style") return from(filter_style(element, value));
  if (element == "a" && attribute == "href") return from(filter_href(value));
  if (element == "img" && attribute == "src") {
    return is_attachment_picture_url(value) ? AttributeVerdict::keep() : AttributeVerdict::drop();
  }
  if (element == "input" && attribute == "type") {
    return value == "checkbox" ? AttributeVerdict::keep() : AttributeVerdict::drop();
  }
  if (element == "input" && attribute == "checked") return AttributeVerdict::keep();
  if ((element == "td" || element == "th") && (attribute == "colspan" || attribute == "rowspan")) {
    return from(filter_span(value));
  }
  return AttributeVerdict::drop();
}

}  // namespace quillory
