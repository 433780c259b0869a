#include "core/detection/link_finder.h"

#include <string>

#include "core/detection/unicode_scan.h"

namespace quillory::detect {
namespace {

bool ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A link cannot begin in the middle of a word, a domain or an address.
bool glued_before(std::string_view text, std::size_t i) {
  if (i == 0) return false;
  const char32_t p = utf8_decode(text, utf8_prev(text, i)).cp;
  return is_alphanumeric(p) || p == '.' || p == '-' || p == '_' || p == '@' || p == '+';
}

bool label_char(char32_t c) { return ascii_alnum(c) || c == '-' || (c >= 0x80 && is_alphanumeric(c)); }

// Reads labels joined by dots from `i`; answers the end of the host and whether
// it looks like a domain (two or more labels, none empty, no label starting or
// ending with a hyphen, a last label of two or more letters).
struct HostScan {
  std::size_t end = 0;
  bool domain = false;
};

HostScan scan_domain(std::string_view text, std::size_t i) {
  HostScan out{i, false};
  std::size_t labels = 0;
  std::size_t p = i;
  std::size_t last_label_start = i;
  std::size_t good_end = i;
  std::size_t good_labels = 0;
  std::size_t good_tld_start = i;
  while (p < text.size()) {
    const std::size_t label_start = p;
    char32_t first = 0;
    char32_t last = 0;
    while (p < text.size()) {
      Decoded d = utf8_decode(text, p);
      if (!label_char(d.cp)) break;
      if (p == label_start) first = d.cp;
      last = d.cp;
      p += d.len;
    }
    if (p == label_start || first == '-' || last == '-') break;
    ++labels;
    last_label_start = label_start;
    good_end = p;
    good_labels = labels;
    good_tld_start = last_label_start;
    if (p < text.size() && text[p] == '.' && p + 1 < text.size()) {
      ++p;
      continue;
    }
    break;
  }
  out.end = good_end;
  if (good_labels >= 2) {
    std::size_t letters = 0;
    bool all_letters = true;
    for (std::size_t q = good_tld_start; q < good_end;) {
      Decoded d = utf8_decode(text, q);
      if (!is_alphabetic(d.cp)) all_letters = false;
      ++letters;
      q += d.len;
    }
    out.domain = all_letters && letters >= 2;
  }
  return out;
}

// Where a link that continues at `p` ends: at white space, a control character,
// an angle bracket, a double quote or a backtick, or an unbalanced closing
// bracket; then punctuation that ends a sentence is given back.
std::size_t scan_link_end(std::string_view text, std::size_t p) {
  int paren = 0;
  int square = 0;
  int curly = 0;
  std::size_t i = p;
  while (i < text.size()) {
    Decoded d = utf8_decode(text, i);
    const char32_t c = d.cp;
    if (is_white_space(c) || c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`') break;
    if (c == ')') {
      if (paren == 0) break;
      --paren;
    } else if (c == ']') {
      if (square == 0) break;
      --square;
    } else if (c == '}') {
      if (curly == 0) break;
      --curly;
    } else if (c == '(') {
      ++paren;
    } else if (c == '[') {
      ++square;
    } else if (c == '{') {
      ++curly;
    }
    i += d.len;
  }
  std::size_t end = i;
  while (end > p) {
    const char c = text[end - 1];
    if (c == '.' || c == ',' || c == ':' || c == ';' || c == '!' || c == '?' || c == '\'' || c == '*') {
      --end;
      continue;
    }
    break;
  }
  return end;
}

std::vector<LinkSpan> find_urls(std::string_view text) {
  std::vector<LinkSpan> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && !ascii_alnum(c)) {
      ++i;
      continue;
    }
    const std::size_t len = utf8_decode(text, i).len;
    if (glued_before(text, i)) {
      i += len;
      continue;
    }
    // With a scheme: letters, digits, '+', '-' and '.' before "://".
    if (ascii_alpha(c)) {
      std::size_t s = i + 1;
      while (s < text.size() && (ascii_alnum(static_cast<unsigned char>(text[s])) || text[s] == '+' ||
                                 text[s] == '-' || text[s] == '.')) {
        ++s;
      }
      if (text.substr(s, 3) == "://") {
        const std::size_t after = s + 3;
        const std::size_t end = scan_link_end(text, after);
        bool host = false;
        for (std::size_t q = after; q < end; ++q) {
          if (text[q] != '/') {
            host = true;
            break;
          }
        }
        if (host) {
          out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end)});
          i = end;
          continue;
        }
      }
    }
    // Without a scheme: a domain, then an optional port and path.
    HostScan host = scan_domain(text, i);
    if (host.domain && !(host.end < text.size() && text[host.end] == '@')) {
      std::size_t end = host.end;
      if (end < text.size() && (text[end] == ':' || text[end] == '/' || text[end] == '?' || text[end] == '#')) {
        std::size_t rest = scan_link_end(text, end);
        if (text[end] == ':') {
          // A port must be digits; "example.com: see" is not a port.
          std::size_t q = end + 1;
          while (q < rest && text[q] >= '0' && text[q] <= '9') ++q;
          if (q == end + 1 || (q < rest && text[q] != '/' && text[q] != '?' && text[q] != '#')) rest = end;
        }
        end = rest;
      }
      out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end)});
      i = end;
      continue;
    }
    // Skip the rest of this word; nothing can start inside it.
    i += len;
  }
  return out;
}

bool local_char(char32_t c) {
  if (ascii_alnum(c)) return true;
  if (c >= 0x80) return is_alphanumeric(c);
  return std::string_view(".!#$%&'*+/=?^_{|}~-").find(static_cast<char>(c)) != std::string_view::npos;
}

std::vector<LinkSpan> find_emails(std::string_view text) {
  std::vector<LinkSpan> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find('@', from);
    if (at == std::string_view::npos) break;
    // Local part: back over address characters, then not starting with a dot.
    std::size_t start = at;
    while (start > from) {
      const std::size_t p = utf8_prev(text, start);
      if (!local_char(utf8_decode(text, p).cp)) break;
      start = p;
    }
    while (start < at && text[start] == '.') ++start;
    if (start == at || text[at - 1] == '.') {
      from = at + 1;
      continue;
    }
    HostScan host = scan_domain(text, at + 1);
    // The domain must hold a dot: two labels at least.
    std::size_t dots = 0;
    for (std::size_t q = at + 1; q < host.end; ++q) dots += text[q] == '.';
    if (host.end == at + 1 || dots == 0) {
      from = at + 1;
      continue;
    }
    out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(host.end)});
    from = host.end;
  }
  return out;
}

}  // namespace

std::vector<LinkSpan> LinkFinder::find(std::string_view text) const {
  return mode_ == Mode::urls ? find_urls(text) : find_emails(text);
}

const LinkFinder& URL_FINDER() {
  static const LinkFinder finder(LinkFinder::Mode::urls);
  return finder;
}

const LinkFinder& EMAIL_FINDER() {
  static const LinkFinder finder(LinkFinder::Mode::emails);
  return finder;
}

}  // namespace quillory::detect
