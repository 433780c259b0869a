// The URL Standard's basic parser, reduced to deciding success and the scheme.
#include "core/body/url_check.h"

#include <array>
#include <cstdint>
#include <vector>

#include <unicode/uidna.h>

namespace quillory {
namespace {

bool alpha_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char c) {
  return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  if (ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// UTF-8 bytes from 0x80 up match no case and pass. '%' is absent too, so an opaque host keeps its
// percent escapes, while domains refuse it through forbidden_domain_code_point.
bool forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Applied to a domain's ASCII form after percent decoding, so a '%' found here comes from a broken
// escape such as "%zz" or from a decoded "%25"; either way the host fails.
bool forbidden_domain_code_point(unsigned char c) {
  return forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// A '%' without two hex digits after it is copied as it stands, so decoding cannot fail. "%65x"
// becomes "ex": 6 * 16 + 5 = 101. The output is not decoded again and may hold any byte, NUL
// included.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && ascii_hex(s[i + 1]) && ascii_hex(s[i + 2])) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// IPv4 number parser: the value, or none on failure.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && ascii_hex(c)) d = hex_value(c);
    else if (ascii_digit(c) && c - '0' < radix) d = c - '0';
    else return std::nullopt;
    v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // The cap, 2^40 - 1, is above the largest limit ipv4_valid compares with, 256^4, so a capped
    // value is still refused, and the next v * radix + d fits in 64 bits however many digits
    // follow.
    if (v > 0xFFFFFFFFFFull) v = 0xFFFFFFFFFFull;  // already too large; keep it bounded
  }
  return v;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '.') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decides whether a domain must be read as IPv4. Only the last label counts, after one trailing
// dot is dropped: "a.1" and "a.0x" answer true and then fail in ipv4_valid, because "a" is no
// number.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && ascii_digit(c);
    if (digits) return true;
  }
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2)) {
      if (!ascii_hex(c)) return false;
    }
    return true;
  }
  return false;
}

bool ipv4_valid(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<std::uint64_t> numbers;
  for (std::string_view p : parts) {
    auto n = ipv4_number(p);
    if (!n) return false;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return false;
  }
  // The last number fills the bytes the earlier ones leave, so with n numbers the limit is 256^(5
  // - n). "0x7f.1" has two, and 1 is checked against 256^3; with four, the last must stay below
  // 256. n is 1 to 4 here, so the subtraction cannot wrap.
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < 5 - numbers.size(); ++i) limit *= 256;
  return numbers.back() < limit;
}

// The standard's IPv6 parser, deciding validity only.
bool ipv6_valid(std::string_view in) {
  int piece = 0;
  bool compress = false;
  std::size_t p = 0;
  auto at = [&](std::size_t k) -> char { return k < in.size() ? in[k] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    ++piece;
    compress = true;
  }
  while (p < in.size()) {
    if (piece == 8) return false;
    // The colon that ends a piece is consumed further down, so one met here is the second half of
    // a "::". A second "::" would make the length ambiguous and is refused.
    if (at(p) == ':') {
      if (compress) return false;
      ++p;
      ++piece;
      compress = true;
      continue;
    }
    int length = 0;
    while (length < 4 && ascii_hex(at(p))) {
      ++p;
      ++length;
    }
    // The digits just read as hex are really the first decimal number of an IPv4 tail, so p steps
    // back to read them again. The tail takes two slots, hence at most six may be used before it.
    if (at(p) == '.') {
      if (length == 0) return false;
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return false;
      int numbers_seen = 0;
      while (p < in.size()) {
        int value = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return false;
        }
        if (!ascii_digit(at(p))) return false;
        while (ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (value == -1) value = number;
          else if (value == 0) return false;
          else value = value * 10 + number;
          if (value > 255) return false;
          ++p;
        }
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= in.size()) return false;
    } else if (p < in.size()) {
      return false;
    }
    ++piece;
  }
  if (compress) return piece <= 8;  // a "::" may stand for zero pieces too
  return piece == 8;
}

// Opened once, on first use, and shared by later calls; C++ makes the initialisation of a local
// static thread-safe. A failed open is remembered as null, and domain_valid then refuses each
// domain until the process ends.
const UIDNA* uts46() {
  static const UIDNA* idna = [] {
    UErrorCode err = U_ZERO_ERROR;
    const UIDNA* made = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
    return U_SUCCESS(err) ? made : nullptr;
  }();
  return idna;
}

bool domain_valid(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return false;
  std::array<char, 512> buf{};
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode err = U_ZERO_ERROR;
  std::string ascii;
  const std::int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                                                buf.data(), static_cast<std::int32_t>(buf.size()), &info, &err);
  // Overflow counts as a failure code, so it has to be handled before the U_FAILURE check. n is
  // then the length needed; the second call gets exactly that room, and the missing terminator is
  // only a warning.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    ascii.resize(static_cast<std::size_t>(n));
    err = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                           ascii.data(), n, &info, &err);
  } else if (U_SUCCESS(err)) {
    ascii.assign(buf.data(), static_cast<std::size_t>(n));
  }
  if (U_FAILURE(err)) return false;
  // CheckHyphens and VerifyDnsLength are off in the URL Standard.
  const std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~ignored) != 0) return false;
  // Reachable because empty labels are ignored above: a domain made only of soft hyphens maps to
  // nothing.
  if (ascii.empty()) return false;
  for (unsigned char c : ascii) {
    if (forbidden_domain_code_point(c)) return false;
  }
  // Tests the mapped form and not the input, so full-width digits, which the mapping turns into
  // ASCII ones, are read as IPv4 too.
  if (ends_in_number(ascii)) return ipv4_valid(ascii);
  return true;
}

bool host_valid(std::string_view host, bool special) {
  if (!host.empty() && host.front() == '[') {
    if (host.back() != ']' || host.size() < 2) return false;
    return ipv6_valid(host.substr(1, host.size() - 2));
  }
  if (!special) {
    for (unsigned char c : host) {
      if (forbidden_host_code_point(c)) return false;
    }
    return true;
  }
  if (host.empty()) return false;
  return domain_valid(percent_decode(host));
}

bool port_valid(std::string_view port) {
  std::uint32_t v = 0;
  for (char c : port) {
    if (!ascii_digit(c)) return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > 65535) return false;
  }
  return true;
}

// The authority (after "//" and any further slashes) up to the path.
bool authority_valid(std::string_view authority, bool special) {
  // The last '@' ends the user information, so "a@b@c" has the host "c".
  const std::size_t at = authority.rfind('@');
  std::string_view hostport = authority;
  if (at != std::string_view::npos) {
    hostport = authority.substr(at + 1);
    if (hostport.empty()) return false;
  }
  // The port follows the last ':' outside brackets.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < hostport.size(); ++i) {
    if (hostport[i] == '[') in_brackets = true;
    else if (hostport[i] == ']') in_brackets = false;
    else if (hostport[i] == ':' && !in_brackets) {
      colon = i;
      // Stopping at the first such colon leaves later ones in the port text, where port_valid
      // refuses them: "a:1:2" has the port "1:2". The bracket flag keeps the colons of "[::1]:80"
      // out of this.
      break;
    }
  }
  std::string_view host = hostport.substr(0, colon);
  if (colon != std::string_view::npos) {
    if (host.empty()) return false;
    if (!port_valid(hostport.substr(colon + 1))) return false;
  }
  return host_valid(host, special);
}

}  // namespace

std::optional<std::string> url_parse_absolute_scheme(std::string_view input) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go anywhere.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string s;
  s.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') s.push_back(c);
  }

  if (s.empty() || !alpha_byte(s[0])) return std::nullopt;
  std::size_t p = 1;
  while (p < s.size() && (alpha_byte(s[p]) || ascii_digit(s[p]) || s[p] == '+' ||
                          s[p] == '-' || s[p] == '.')) {
    ++p;
  }
  if (p >= s.size() || s[p] != ':') return std::nullopt;
  std::string scheme = s.substr(0, p);
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  std::string_view rest = std::string_view(s).substr(p + 1);

  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp", "file", "http", "https", "ws", "wss"};
  bool special = false;
  for (std::string_view k : kSpecial) special = special || scheme == k;

  if (scheme == "file") return scheme;  // file hosts never reach the allow list
  if (special) {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    // A backslash ends the authority for special schemes only; the other branch leaves it in the
    // host, which then fails. With no delimiter, end is npos and the whole rest is the authority.
    const std::size_t end = rest.find_first_of("/\\?#");
    return authority_valid(rest.substr(0, end), true) ? std::optional(scheme) : std::nullopt;
  }
  // Without "//" there is no authority to check, so "mailto:" and "javascript:alert(1)" succeed on
  // the scheme alone. Success does not mean the scheme is an acceptable one; that is left to the
  // caller.
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = rest.find_first_of("/?#");
    if (!authority_valid(rest.substr(0, end), false)) return std::nullopt;
  }
  return scheme;
}

}  // namespace quillory
