#include "core/vault/labels/vault_label_suggest.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "core/detection/detect.h"
#include "core/detection/unicode_scan.h"
#include "core/text/utf8_encode.h"
#include "core/detection/detect_options.h"
#include "core/text/unicode.h"
#include "core/vault/labels/vault_label.h"

namespace quillory {

namespace {

constexpr std::string_view kMask = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";  // four U+2022
constexpr std::size_t kSuggestMaxChars = 80;
// How long the window of hidden words after a keyword is.
constexpr int kKeywordWindow = 3;

// The first line whose trimmed form is not empty, untrimmed, without the "\r"
// of a "\r\n" ending; empty when there is none.
std::string_view first_content_line(std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!text_trim_white_space(line).empty()) return line;
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
}

// The line as well-formed UTF-8: each byte that starts no valid sequence
// becomes U+FFFD, so that every later cut falls between characters and the
// label can be stored and shown as text.
std::string well_formed(std::string_view line) {
  if (text_utf8_valid(line)) return std::string(line);
  std::string out;
  out.reserve(line.size() + line.size() / 2);
  for (std::size_t at = 0; at < line.size();) {
    const detect::Decoded d = detect::utf8_decode(line, at);
    text_append_utf8(out, d.cp);
    at += d.len;
  }
  return out;
}

std::string lower_trimmed(std::string_view text) {
  const auto r = detect::trim_while_not(text, [](char32_t c) { return detect::is_alphanumeric(c); });
  return detect::to_lower_full(text.substr(r.start, r.end - r.start));
}

bool is_keyword(std::string_view lowered) {
  // The label keywords are the single words; the "api key" pair is not one here.
  return vault_label_keyword(lowered, {});
}

bool has_numeric(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const detect::Decoded d = detect::utf8_decode(text, at);
    if (detect::is_numeric(d.cp)) return true;
    at += d.len;
  }
  return false;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool scheme_char(char c) {
  return ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The host of a web address ("scheme://user:pw@host:port/path"), if the word is one.
std::optional<std::string_view> web_host(std::string_view word) {
  const std::size_t sep = word.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  if (!std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(sep), scheme_char)) return std::nullopt;
  std::string_view authority = word.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host.empty()) return std::nullopt;
  return host;
}

bool starts_like_path(std::string_view w) {
  const auto starts = [&](std::string_view p) { return w.starts_with(p); };
  if (w.size() >= 3 && ascii_letter(w[0]) && w[1] == ':' && (w[2] == '/' || w[2] == '\\')) return true;
  return starts("/") || starts("\\") || starts("./") || starts(".\\") || starts("../") || starts("..\\") ||
         starts("~/") || starts("~\\");
}

// What a word stands for in the label: a web address's host, a path's (or a
// "dir/name.ext" word's) last part without its extension, or the word itself.
std::string_view label_token(std::string_view word) {
  if (const auto host = web_host(word)) return *host;
  const std::size_t last = word.find_last_not_of("/\\");
  if (last == std::string_view::npos) return word;  // every segment is empty
  const std::size_t cut = word.find_last_of("/\\", last);
  const std::size_t first = cut == std::string_view::npos ? 0 : cut + 1;
  const std::string_view segment = word.substr(first, last + 1 - first);
  const bool file = vault_label_looks_like_file(segment);
  if (!file && !starts_like_path(word)) return word;
  return file ? segment.substr(0, segment.rfind('.')) : segment;
}

// What the label makes of one word: `kept` is written as it is, then the
// mask when `hidden` is not empty (`hidden` is the part of the word the mask
// stands for). `window` counts the words after a keyword that are still hidden.
struct Piece {
  std::string_view kept, hidden;
};

Piece piece_of(std::string_view word, int& window) {
  const int open = window;
  window = std::max(0, window - 1);
  const std::string_view token = label_token(word);
  const std::string key = lower_trimmed(token);
  if (is_keyword(key)) {
    window = kKeywordWindow;
    return {token, {}};
  }
  const std::size_t sep = token.find_first_of("=:");
  if (sep != std::string_view::npos && is_keyword(lower_trimmed(token.substr(0, sep))) &&
      vault_text_has_alnum(token.substr(sep + 1))) {
    return {token.substr(0, sep + 1), token.substr(sep + 1)};
  }
  if (has_numeric(token)) return {{}, token};
  if (open > 0 && vault_text_has_alnum(token) && key != "is" && key != "was" && key != "are") return {{}, token};
  return {token, {}};
}

// Calls `on_space(run)` for each run of white space and `on_word(word)` for
// each word of `line`, in order.
template <typename Space, typename Word>
void walk_words(std::string_view line, Space on_space, Word on_word) {
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = at;
    bool space = true;
    // One run: white space or a word, whichever starts here.
    while (end < line.size()) {
      const detect::Decoded d = detect::utf8_decode(line, end);
      const bool white = detect::is_white_space(d.cp);
      if (end == at) space = white;
      if (white != space) break;
      end += d.len;
    }
    if (space) {
      on_space(line.substr(at, end - at));
    } else if (!on_word(line.substr(at, end - at))) {
      return;
    }
    at = end;
  }
}

std::string words_hidden(std::string_view masked) {
  std::string out;
  out.reserve(masked.size());
  int window = 0;
  walk_words(masked, [&](std::string_view run) { out += run; }, [&](std::string_view word) {
    const Piece piece = piece_of(word, window);
    out += piece.kept;
    if (!piece.hidden.empty()) out += kMask;
    return true;
  });
  return out;
}

Detection detect_line(std::string_view line) {
  DetectionOptions options;
  options.switches = KindSwitches{};  // every kind on
  return detect_analyze(line, {}, options, time_now_local());
}

std::string dated_fallback(Timestamp when) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Stored times lie within these bounds; the clamp only keeps the calendar
  // arithmetic defined for any value a caller might pass.
  when = std::clamp(when, kTimestampMin, kTimestampMax);
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(when)};
  std::string out = "Secret \xC2\xB7 ";  // U+00B7 MIDDLE DOT
  out += std::to_string(static_cast<unsigned>(date.day()));
  out += ' ';
  out += kMonths[static_cast<unsigned>(date.month()) - 1];
  return out;
}

}  // namespace

std::string vault_label_mask(std::string_view line, std::span<const Span> spans) {
  std::string out;
  out.reserve(line.size());
  std::size_t done = 0;
  for (const Span& span : spans) {
    const std::size_t start = span.start;
    const std::size_t end = span.end;
    if (start < done || start > end || end > line.size()) continue;
    if (!detect::utf8_is_boundary(line, start) || !detect::utf8_is_boundary(line, end)) continue;
    out += line.substr(done, start - done);
    out += kMask;
    done = end;
  }
  out += line.substr(done);
  return out;
}

std::string vault_label_suggest(std::string_view text, Timestamp when) {
  const std::string line = well_formed(first_content_line(text));
  const std::string words = words_hidden(vault_label_mask(line, detect_line(line).hints.secretLike));

  const std::string_view label = text_trim_white_space(words);
  if (!vault_text_has_alnum(label)) return dated_fallback(when);
  std::size_t end = 0;
  for (std::size_t chars = 0; chars < kSuggestMaxChars && end < label.size(); ++chars) {
    end += detect::utf8_decode(label, end).len;
  }
  return std::string(label.substr(0, end));
}

std::optional<Span> vault_label_hidden_span(std::string_view text) {
  const std::string_view line = first_content_line(text);
  if (line.empty() || !text_utf8_valid(line)) return std::nullopt;
  const auto in_text = [&](std::string_view part) {
    const auto start = static_cast<std::uint32_t>(part.data() - text.data());
    return Span{start, static_cast<std::uint32_t>(start + part.size())};
  };
  // The detected spans are masked before the words are read, so the first
  // usable one is the first value the label hides.
  const Detection detection = detect_line(line);
  for (const Span& span : detection.hints.secretLike) {
    if (span.start < span.end && span.end <= line.size() && detect::utf8_is_boundary(line, span.start) &&
        detect::utf8_is_boundary(line, span.end)) {
      return in_text(line.substr(span.start, span.end - span.start));
    }
  }
  std::optional<Span> found;
  int window = 0;
  walk_words(line, [](std::string_view) {}, [&](std::string_view word) {
    const Piece piece = piece_of(word, window);
    if (!piece.hidden.empty()) found = in_text(piece.hidden);
    return !found;
  });
  return found;
}

}  // namespace quillory
