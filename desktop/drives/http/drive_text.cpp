/*
 * Turns outside text into forms that are fit for URLs and reads numbers from headers, with an
 * empty optional for text that is no number. The two encoders share one escape helper, and the
 * header reader trims blanks before it hands over to the strict decimal parser. Retry jitter is
 * drawn here as well.
 */
#include "desktop/drives/http/drive_text.h"

#include <charconv>
#include <random>

namespace quillory::desktop {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool ascii_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The byte must be unsigned: a negative char would index outside the table. For example, 0xC3
// gives %C3.
void append_escaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Empty segments are dropped, so "/a//b/" gives a and b. An empty path gives no segments.
std::vector<std::string> drive_path_segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) out.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

bool has_dot_segment(std::string_view path) {
  for (const auto& s : drive_path_segments(path)) {
    if (s == "." || s == "..") return true;
  }
  return false;
}

std::string drive_percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

// Unlike the percent encoder, this one escapes the tilde.
std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

// Accepts one leading plus and then digits only. Overflow gives no value.
std::optional<std::uint64_t> decimal_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> retry_after_number(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  std::string_view text = *header;
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return decimal_number(text);
}

// Returns a time from zero up to, but not including, a positive base.
std::chrono::nanoseconds drive_backoff_jitter(std::chrono::nanoseconds base) {
  // One generator per thread, so concurrent callers need no lock.
  thread_local std::mt19937_64 random{std::random_device{}()};
  const double fraction = static_cast<double>(random() >> 11) * 0x1.0p-53;  // 53 random bits in [0, 1)
  const double seconds = std::chrono::duration<double>(base).count() * fraction;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace quillory::desktop
