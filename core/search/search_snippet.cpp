/*
 * Builds snippet HTML by escaping first and adding markup second. The highlighter swaps the two
 * markers in separate passes over the escaped text, while the plain snippet walks code points to
 * find its cut and escapes just the slice it keeps.
 */
#include "core/search/search_snippet.h"

#include <cstddef>

#include "core/detection/unicode_scan.h"

namespace quillory {

namespace {

constexpr std::size_t kPlainSnippetWords = 12;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty marker would match without moving forward, and the loop below would never end.
  if (from.empty()) return;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += to;
    at = found + from.size();
  }
  // A match moves at past a non-empty marker, so 0 here means none was found and the text stays as
  // it is.
  if (at == 0) return;
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string search_html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string search_highlight(std::string_view snippet, std::string_view open_marker, std::string_view close_marker) {
  std::string out = search_html_escape(snippet);
  replace_all(out, open_marker, "<mark>");
  replace_all(out, close_marker, "</mark>");
  return out;
}

std::string search_plain_snippet(std::string_view plain_text) {
  std::size_t words = 0;
  std::size_t last_word_end = 0;
  bool in_word = false;
  std::size_t at = 0;
  while (at < plain_text.size()) {
    const detect::Decoded d = detect::utf8_decode(plain_text, at);
    const bool alnum = detect::is_alphanumeric(d.cp);
    if (alnum && !in_word) {
      // Tested as a thirteenth word starts, so twelve words with trailing punctuation come back
      // whole, without an ellipsis.
      if (words == kPlainSnippetWords) {
        return search_html_escape(plain_text.substr(0, last_word_end)) + "\u2026";
      }
      ++words;
    }
    in_word = alnum;
    at += d.len;
    if (alnum) last_word_end = at;
  }
  return search_html_escape(plain_text);
}

}  // namespace quillory
