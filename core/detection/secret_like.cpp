#include "core/detection/secret_like.h"

#include <algorithm>
#include <string>

#include "core/detection/detect_internal.h"
#include "core/detection/patterns.h"
#include "core/ids/ulid.h"

namespace quillory {

using detect::Decoded;
using detect::Token;
using detect::utf8_decode;
using detect::utf8_prev;

namespace {

bool is_invisible_mark(char32_t c) {
  return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || c == 0x2060 ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// (position in the stripped text, bytes removed so far including this place)
struct StripEntry {
  std::size_t pos;
  std::size_t removed;
};

// The text without its invisible marks. Without any mark nothing is copied and
// the input itself is the stripped text.
struct Stripped {
  std::string owned;
  std::vector<StripEntry> map;
  [[nodiscard]] std::string_view text(std::string_view input) const {
    return map.empty() ? input : std::string_view(owned);
  }
};

Stripped strip_invisible_marks(std::string_view text) {
  Stripped out;
  bool any = false;
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = utf8_decode(text, i);
    if (is_invisible_mark(d.cp)) {
      any = true;
      break;
    }
    i += d.len;
  }
  if (!any) return out;
  out.owned.reserve(text.size());
  std::size_t removed = 0;
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = utf8_decode(text, i);
    if (is_invisible_mark(d.cp)) {
      removed += d.len;
      if (!out.map.empty() && out.map.back().pos == out.owned.size()) {
        out.map.back().removed = removed;
      } else {
        out.map.push_back({out.owned.size(), removed});
      }
    } else {
      out.owned.append(text.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }
bool letter_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit_byte(char c) { return c >= '0' && c <= '9'; }
bool alnum_byte(char c) { return letter_byte(c) || digit_byte(c); }

bool ws_at(std::string_view text, std::size_t i) { return detect::is_white_space(utf8_decode(text, i).cp); }

// The excluded ranges sorted and merged once, so that testing a candidate is
// a search rather than a walk over every range: a note of many links and
// phone numbers would otherwise cost the square of its length.
detect::RangeSet range_set_of(std::span<const ByteRange> ranges) {
  std::vector<Span> spans;
  spans.reserve(ranges.size());
  for (const auto& [s, e] : ranges) spans.push_back(detect::span_of(s, e));
  return detect::RangeSet(std::move(spans));
}

// A 26-character text that decodes as a 128-bit ULID.
bool parses_as_ulid(std::string_view text) {
  return ulid_decodes(text);
}

// ---- Stage 2: assignments of a value to a key -------------------------------

bool key_word_char(char32_t c) { return detect::is_alphanumeric(c) || c == '-' || c == '.' || c == '_'; }

// Start of the longest run of key-word characters that ends at `end`.
std::size_t key_word_start(std::string_view text, std::size_t end) {
  std::size_t s = end;
  while (s > 0) {
    const std::size_t p = utf8_prev(text, s);
    if (!key_word_char(utf8_decode(text, p).cp)) break;
    s = p;
  }
  return s;
}

constexpr std::array<std::string_view, 1> kAuth = {"auth"};
constexpr std::array<std::string_view, 1> kAuthorization = {"authorization"};
constexpr std::array<std::string_view, 6> kAuthSchemes = {"ntlm", "basic", "token", "bearer", "digest", "negotiate"};

void stage_assignments(std::string_view text, std::vector<ByteRange>& out) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t sep = text.find_first_of(":=", pos);
    if (sep == std::string_view::npos) return;
    const char c = text[sep];
    if (sep + 1 < n && text[sep + 1] == c) {
      pos = sep + 2;
      continue;
    }
    std::size_t sep_len = 1;
    bool colon_alone = false;
    if (c == ':') {
      if (sep + 1 < n && text[sep + 1] == '=') {
        sep_len = 2;
      } else {
        colon_alone = true;
      }
    } else if (sep + 1 < n && text[sep + 1] == '>') {
      sep_len = 2;
    }
    const std::size_t sep_end = sep + sep_len;
    const int allowed = colon_alone ? 3 : 1;

    // Key end.
    std::size_t k = sep;
    while (k > 0 && is_blank(text[k - 1])) --k;
    bool quoted = false;
    bool key = k > 0;
    if (key && is_quote(text[k - 1])) {
      quoted = true;
      --k;
      key = k > 0;
    }
    if (key && colon_alone && text[k - 1] == ')') {
      const std::size_t close = k - 1;
      std::size_t open = std::string_view::npos;
      for (std::size_t back = 1; back <= 40 && back <= close; ++back) {
        const char b = text[close - back];
        if (b == '\n') break;
        if (b == '(') {
          open = close - back;
          break;
        }
      }
      if (open == std::string_view::npos) {
        key = false;
      } else if (open == 0) {
        key = false;
      } else {
        k = open;
        while (k > 0 && is_blank(text[k - 1])) --k;
        key = k > 0;
      }
    }

    // Key words, right to left.
    enum class KeyKind { none, plain, authorization } kind = KeyKind::none;
    bool quoted_line = false;
    char line_quote = 0;
    if (key) {
      std::size_t we = k;
      for (int w = 0; w < allowed; ++w) {
        const std::size_t ws = key_word_start(text, we);
        if (ws == we) break;
        const std::string_view word = text.substr(ws, we - ws);
        if (secret_keyword_match(word, secret_keywords, true) || secret_keyword_match(word, kAuth, false)) {
          kind = KeyKind::plain;
          break;
        }
        if (w == 0 && secret_keyword_match(word, kAuthorization, false)) {
          kind = KeyKind::authorization;
          if (!quoted && ws > 0 && is_quote(text[ws - 1])) {
            quoted_line = true;
            line_quote = text[ws - 1];
          }
          break;
        }
        std::size_t b = ws;
        while (b > 0 && is_blank(text[b - 1])) --b;
        if (b == ws) break;
        we = b;
      }
    }
    if (kind == KeyKind::none) {
      pos = sep_end;
      continue;
    }

    // Value start: blanks, and at most one line feed with the blanks after it.
    std::size_t v = sep_end;
    while (v < n && is_blank(text[v])) ++v;
    bool next_line = false;
    if (v < n && text[v] == '\n') {
      ++v;
      while (v < n && is_blank(text[v])) ++v;
      next_line = true;
    }
    // Value extent.
    std::size_t ve = v;
    char skipped_quote = 0;
    if (v < n) {
      const char f = text[v];
      if (is_quote(f) || f == '(' || f == '<' || f == '[' || f == '{') {
        if (is_quote(f)) skipped_quote = f;
        ++v;
      }
    }
    auto to_line_end_or = [&](char q) {
      std::size_t e = v;
      while (e < n && text[e] != '\n' && (q == 0 || text[e] != q)) ++e;
      return e;
    };
    if (skipped_quote != 0) {
      ve = to_line_end_or(skipped_quote);
    } else if (kind == KeyKind::plain) {
      ve = v;
      while (ve < n) {
        const char ch = text[ve];
        if (ch == '"' || ch == '&' || ch == '\'' || ch == ')' || ch == ',' || ch == ';' || ch == '<' || ch == '>' ||
            ch == ']' || ch == '`' || ch == '|' || ch == '}') {
          break;
        }
        if (ws_at(text, ve)) break;
        ve += utf8_decode(text, ve).len;
      }
    } else {
      ve = to_line_end_or(quoted_line ? line_quote : 0);
    }

    std::size_t span_start = v;
    if (kind == KeyKind::authorization) {
      // "Bearer abc": only the credential after a known scheme is hidden.
      std::size_t b = v + 1;
      while (b < ve && !is_blank(text[b])) ++b;
      if (b < ve) {
        const std::string_view scheme = text.substr(v, b - v);
        bool known = false;
        for (auto sch : kAuthSchemes) known = known || detect::ascii_iequals(scheme, sch);
        std::size_t after = b;
        while (after < ve && is_blank(text[after])) ++after;
        if (known && after < ve) span_start = after;
      }
    }
    const bool empty = ve <= v;
    const bool next_line_key = next_line && !empty && text[ve - 1] == ':';
    if (!empty && !next_line_key) out.emplace_back(span_start, ve);
    pos = next_line ? sep_end : std::max(ve, sep_end);
  }
}

// ---- Stage 3: passwords in URLs ----------------------------------------------

void stage_url_passwords(std::string_view text, std::vector<ByteRange>& out) {
  std::size_t from = 0;
  while (true) {
    const std::size_t p = text.find("://", from);
    if (p == std::string_view::npos) return;
    const std::size_t run_start = p + 3;
    std::size_t run_end = run_start;
    while (run_end < text.size() && !ws_at(text, run_end)) run_end += utf8_decode(text, run_end).len;
    const std::string_view run = text.substr(run_start, run_end - run_start);
    const std::size_t at = run.rfind('@');
    if (at != std::string_view::npos) {
      const std::size_t colon = run.substr(0, at).find(':');
      if (colon != std::string_view::npos && colon + 1 < at) {
        out.emplace_back(run_start + colon + 1, run_start + at);
      }
    }
    from = std::max(run_end, p + 3);
  }
}

// ---- Stage 4: base64 runs ------------------------------------------------------

bool url_extent_char(char c) {
  return alnum_byte(c) || c == '%' || c == '-' || c == '.' || c == '/' || c == ':' || c == '=' || c == '@' ||
         c == '_' || c == '~';
}

void stage_base64(std::string_view text, std::vector<ByteRange>& out) {
  std::vector<ByteRange> extents;
  std::size_t from = 0;
  while (true) {
    const std::size_t p = text.find("://", from);
    if (p == std::string_view::npos) break;
    std::size_t e = p + 1;
    while (e < text.size() && url_extent_char(text[e])) ++e;
    extents.emplace_back(p + 1, e);
    from = e;
  }
  std::size_t cursor = 0;
  detect::patterns::BASE64_RUN().for_each(text, [&](const detect::RegexMatch& m) {
    const std::size_t s = m.start();
    const std::size_t e = m.end();
    const std::size_t len = e - s;
    const auto b64 = [](char ch) { return alnum_byte(ch) || ch == '+' || ch == '/'; };
    const bool padded = len > 0 && len % 4 == 0 && text[e - 1] == '=' && (e == text.size() || !b64(text[e]));
    std::size_t core_end = e;
    if (!padded) {
      while (core_end > s && text[core_end - 1] == '=') --core_end;
    }
    const std::string_view core = text.substr(s, core_end - s);
    bool upper = false;
    bool lower = false;
    bool digit = false;
    bool plus = false;
    bool slash = false;
    bool digit_letter = false;
    for (std::size_t i = 0; i < core.size(); ++i) {
      const char ch = core[i];
      upper = upper || (ch >= 'A' && ch <= 'Z');
      lower = lower || (ch >= 'a' && ch <= 'z');
      digit = digit || digit_byte(ch);
      plus = plus || ch == '+';
      slash = slash || ch == '/';
      if (i + 1 < core.size() && digit_byte(ch) && letter_byte(core[i + 1])) digit_letter = true;
    }
    const bool strong = core.size() >= 20 && upper && lower && digit;
    while (cursor < extents.size() && extents[cursor].second <= s) ++cursor;
    const bool in_url = cursor < extents.size() && extents[cursor].first <= s;
    if (strong && (padded || plus || (!in_url && slash && digit_letter))) out.emplace_back(s, core_end);
  });
}

// ---- Stage 5: user options of command lines ---------------------------------

void stage_user_options(std::string_view text, std::span<const Token> tokens, std::vector<ByteRange>& out) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view tok = text.substr(tokens[i].start, tokens[i].end - tokens[i].start);
    std::size_t vs = 0;
    std::size_t ve = 0;
    if ((tok == "--user" || tok == "-u") && i + 1 < tokens.size()) {
      vs = tokens[i + 1].start;
      ve = tokens[i + 1].end;
    } else if (tok.starts_with("--user=")) {
      vs = tokens[i].start + 7;
      ve = tokens[i].end;
    } else {
      continue;
    }
    while (vs < ve && (text[vs] == '"' || text[vs] == '\'')) ++vs;
    while (ve > vs && (text[ve - 1] == '"' || text[ve - 1] == '\'')) --ve;
    const std::size_t colon = text.substr(vs, ve - vs).find(':');
    if (colon != std::string_view::npos && vs + colon + 1 < ve) out.emplace_back(vs + colon + 1, ve);
  }
}

// ---- Stage 6: private-key blocks --------------------------------------------

void stage_private_keys(std::string_view text, std::vector<ByteRange>& out) {
  std::size_t from = 0;
  while (from <= text.size()) {
    auto begin = detect::patterns::PEM_KEY_BEGIN().find(text, from);
    if (!begin) return;
    const std::size_t body_start = begin->end();
    auto end = detect::patterns::PEM_KEY_END().find(text, body_start);
    const std::size_t body_end = end ? end->start() : text.size();
    const auto t = detect::trim_white_space(text.substr(body_start, body_end - body_start));
    if (t.end > t.start) out.emplace_back(body_start + t.start, body_start + t.end);
    if (!end) return;
    from = end->end();
  }
}

}  // namespace

bool secret_keyword_match(std::string_view text, std::span<const std::string_view> keywords, bool affix) {
  bool any = false;
  for (auto kw : keywords) {
    if (kw.empty() || kw.size() > text.size()) continue;
    for (std::size_t i = 0; i + kw.size() <= text.size() && !any; ++i) {
      any = detect::ascii_iequals(text.substr(i, kw.size()), kw);
    }
    if (any) break;
  }
  if (!any) return false;

  std::vector<std::string> parts(1);
  std::string current_raw;
  auto finish = [&] {
    if (!current_raw.empty()) {
      parts.back() = detect::to_lower_full(current_raw);
      parts.emplace_back();
      current_raw.clear();
    }
  };
  const auto lower_like = [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xAA && detect::is_lowercase(c)); };
  const auto upper_like = [](char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && detect::is_uppercase(c)); };
  const auto digit_like = [](char32_t c) { return (c >= '0' && c <= '9') || (c >= 0xB2 && detect::is_numeric(c)); };
  char32_t prev = 0;
  bool has_prev = false;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = utf8_decode(text, i);
    const char32_t c = d.cp;
    if (c == '-' || c == '.' || c == '_') {
      finish();
    } else {
      if (upper_like(c) && has_prev) {
        bool split = lower_like(prev) || digit_like(prev);
        if (!split && upper_like(prev) && i + d.len < text.size()) {
          split = lower_like(utf8_decode(text, i + d.len).cp);
        }
        if (split) finish();
      }
      current_raw.append(text.substr(i, d.len));
    }
    prev = c;
    has_prev = true;
    i += d.len;
  }
  finish();
  for (const auto& part : parts) {
    if (part.empty()) continue;
    for (auto kw : keywords) {
      if (part == kw) return true;
      if (affix && (part.starts_with(kw) || part.ends_with(kw))) return true;
    }
  }
  return false;
}

bool text_has_secret_keyword(std::string_view text) {
  const Stripped s = strip_invisible_marks(text);
  const std::string_view stripped = s.text(text);
  for (const Token& t : detect::whitespace_tokens(stripped)) {
    const std::string_view word = stripped.substr(t.start, t.end - t.start);
    const auto r = detect::trim_while_not(word, [](char32_t c) { return detect::is_alphanumeric(c); });
    if (r.end <= r.start) continue;
    if (secret_keyword_match(word.substr(r.start, r.end - r.start), secret_keywords, true)) return true;
  }
  return false;
}

std::vector<ByteRange> secret_token_find(std::string_view text, std::span<const Token> tokens,
                                         std::span<const ByteRange> excluded_ranges,
                                         std::span<const Span> excluded_spans, SecretScanMode mode) {
  std::vector<ByteRange> out;
  const detect::RangeSet ranges = range_set_of(excluded_ranges);
  const detect::RangeSet spans(std::vector<Span>(excluded_spans.begin(), excluded_spans.end()));
  // Long tokens.
  detect::patterns::LONG_TOKEN().for_each(text, [&](const detect::RegexMatch& m) {
    const std::size_t s = m.start();
    const std::size_t e = m.end();
    if (ranges.overlaps(s, e)) return;
    const std::string_view t = text.substr(s, e - s);
    if (mode == SecretScanMode::detector && parses_as_ulid(t)) return;
    bool letter = false;
    bool digit = false;
    for (char ch : t) {
      letter = letter || letter_byte(ch);
      digit = digit || digit_byte(ch);
    }
    if (letter && digit) out.emplace_back(s, e);
  });

  // Keyword-led tokens.
  const auto alnum_trim = [&](const Token& t) {
    const std::string_view w = text.substr(t.start, t.end - t.start);
    const auto r = detect::trim_while_not(w, [](char32_t c) { return detect::is_alphanumeric(c); });
    return w.substr(r.start, r.end - r.start);
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view trimmed = alnum_trim(tokens[i]);
    const std::string w = detect::to_lower_full(trimmed);
    bool keyword = w == "key" || w == "token" || w == "secret" || w == "license" || w == "password" ||
                   w == "passcode";
    if (!keyword && w == "api" && i + 1 < tokens.size()) {
      keyword = detect::to_lower_full(alnum_trim(tokens[i + 1])) == "key";
    }
    if (!keyword && mode == SecretScanMode::masking) {
      keyword = secret_keyword_match(trimmed, token_keywords, false);
    }
    if (!keyword) continue;
    if (spans.overlaps(tokens[i].start, tokens[i].end)) continue;
    for (std::size_t j = i + 1; j < tokens.size() && j <= i + 3; ++j) {
      const std::string_view tok = text.substr(tokens[j].start, tokens[j].end - tokens[j].start);
      const auto r = detect::trim_while_not(
          tok, [](char32_t c) { return detect::is_alphanumeric(c) || c == '_' || c == '-'; });
      if (r.end - r.start < 8) continue;
      const std::size_t s = tokens[j].start + r.start;
      const std::size_t e = tokens[j].start + r.end;
      if (ranges.overlaps(s, e)) continue;
      out.emplace_back(s, e);
      break;
    }
  }

  // Key groups.
  detect::patterns::KEY_GROUPS().for_each(text, [&](const detect::RegexMatch& m) {
    if (!ranges.overlaps(m.start(), m.end())) out.emplace_back(m.start(), m.end());
  });

  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<ByteRange> detect_secret_like_spans(std::string_view input) {
  if (input.empty()) return {};
  const Stripped stripped = strip_invisible_marks(input);
  const std::string_view text = stripped.text(input);
  const std::vector<Token> tokens = detect::whitespace_tokens(text);

  std::vector<ByteRange> all = secret_token_find(text, tokens, {}, {}, SecretScanMode::masking);
  stage_assignments(text, all);
  stage_url_passwords(text, all);
  stage_base64(text, all);
  stage_user_options(text, tokens, all);
  stage_private_keys(text, all);

  std::sort(all.begin(), all.end());
  std::vector<ByteRange> merged;
  for (const auto& r : all) {
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  if (stripped.map.empty()) return merged;
  // Back to the offsets of the text as given.
  // Spans are sorted, so one forward walk over the map serves them all.
  const auto& map = stripped.map;
  std::size_t i_start = 0;
  std::size_t i_end = 0;
  std::size_t add_start = 0;
  std::size_t add_end = 0;
  for (auto& r : merged) {
    while (i_start < map.size() && map[i_start].pos <= r.first) add_start = map[i_start++].removed;
    while (i_end < map.size() && map[i_end].pos < r.second) add_end = map[i_end++].removed;
    r.first += add_start;
    r.second += add_end;
  }
  return merged;
}

}  // namespace quillory
