/*
 * Cuts a query line into tags and words in a single pass from left to right, then separately
 * builds a full-text expression from word text. At each position the parser tries a quoted tag
 * first and otherwise takes the run up to the next white space, which is then sorted into a tag, a
 * colour word or a plain word. The helpers pass views into the caller's text, and copies are made
 * only when a term is stored.
 */
#include "core/search/search_query.h"

#include "core/detection/patterns.h"
#include "core/detection/unicode_scan.h"

namespace quillory {

namespace {

std::string_view skip_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const detect::Decoded d = detect::utf8_decode(text, at);
    if (!detect::is_white_space(d.cp)) break;
    at += d.len;
  }
  return text.substr(at);
}

std::string_view trim(std::string_view text) {
  const detect::Range r = detect::trim_white_space(text);
  return text.substr(r.start, r.end - r.start);
}

// The length is in bytes, and whole code points are stepped over so that a cut never splits one.
std::size_t token_length(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const detect::Decoded d = detect::utf8_decode(text, at);
    if (detect::is_white_space(d.cp)) break;
    at += d.len;
  }
  return at;
}

// The match has to span the whole token: "#fff" is a colour, but "#fff," is not and becomes the
// tag "fff,".
bool is_hex_colour(std::string_view token) {
  auto m = detect::patterns::HEX_COLOR().find(token);
  return m && m->start() == 0 && m->end() == token.size();
}

// A quoted tag at the start of `rest` ("#\"...\""): the rest after it, or
// none when the quotes hold nothing but white space.
std::optional<std::string_view> take_quoted_tag(std::string_view rest, SearchTerms& out) {
  if (rest.size() < 2 || rest[0] != '#' || rest[1] != '"') return std::nullopt;
  std::string_view inner = rest.substr(2);
  std::string_view continuation;
  // Without a closing quote the tag runs to the end of the text and nothing is left to parse.
  if (std::size_t close = inner.find('"'); close != std::string_view::npos) {
    continuation = inner.substr(close + 1);
    inner = inner.substr(0, close);
  }
  const std::string_view tag = trim(inner);
  if (tag.empty()) return std::nullopt;
  // A tag over the limit is still consumed, so its text does not come back as words.
  if (out.tags.size() < kSearchMaxTagTerms) out.tags.emplace_back(tag);
  return skip_white_space(continuation);
}

// The token must not be empty, since front() is read at once. Colours are tested before tags
// because both start with "#".
void take_token(std::string_view token, SearchTerms& out) {
  if (token.front() != '#') {
    out.words.push_back({std::string(token), false});
  } else if (is_hex_colour(token)) {
    out.words.push_back({std::string(token), true});
  } else if (token.size() == 1 || token[1] == '"') {
    // Also reached when take_quoted_tag refused blank quotes: `#"   "` ends up as the two words
    // `#"` and `"`.
    out.words.push_back({std::string(token), false});
  } else if (out.tags.size() < kSearchMaxTagTerms) {
    out.tags.emplace_back(token.substr(1));
  }
}

}  // namespace

// `rest` starts on a non-white character at each turn, so a token has at least one byte and the
// loop always advances.
SearchTerms search_parse_query(std::string_view text) {
  SearchTerms out;
  std::string_view rest = skip_white_space(text);
  while (!rest.empty()) {
    if (auto after = take_quoted_tag(rest, out)) {
      rest = *after;
      continue;
    }
    const std::size_t len = token_length(rest);
    take_token(rest.substr(0, len), out);
    rest = skip_white_space(rest.substr(len));
  }
  return out;
}

std::optional<std::string> search_match_expression(std::string_view word_text) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  std::size_t start = 0;
  bool in_piece = false;
  while (at < word_text.size() && pieces.size() < kSearchMaxMatchTerms) {
    const detect::Decoded d = detect::utf8_decode(word_text, at);
    const bool alnum = detect::is_alphanumeric(d.cp);
    if (alnum && !in_piece) {
      start = at;
      in_piece = true;
    } else if (!alnum && in_piece) {
      pieces.push_back(word_text.substr(start, at - start));
      in_piece = false;
    }
    at += d.len;
  }
  // A piece that reaches the end of the text has no separator after it to close it.
  if (in_piece && pieces.size() < kSearchMaxMatchTerms) pieces.push_back(word_text.substr(start));
  if (pieces.empty()) return std::nullopt;

  std::string expr;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) expr += ' ';
    expr += '"';
    for (char c : pieces[i]) {
      // A piece is alphanumeric only, so this never fires; it keeps the
      // quoting sound should the split rule ever change.
      if (c == '"') expr += '"';
      expr += c;
    }
    expr += '"';
  }
  // The star goes outside the closing quote, where FTS5 reads it as a prefix mark: "tax ret" gives
  // `"tax" "ret"*`.
  expr += '*';
  return expr;
}

}  // namespace quillory
