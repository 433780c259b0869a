// A CSS tokenizer (CSS Syntax Level 3, section 4) over UTF-8 text: every token
// with its source offsets, its decoded value (escapes resolved) and its written
// form. A NUL reads as U+FFFD (as input preprocessing makes it), and no token
// is written back with one. Blocks are not built here; each opener carries the
// index of its closer so that readers can step over or into a block without
// recursion.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

enum class CssTokenKind : std::uint8_t {
  ident, function, at_keyword, hash, string, bad_string, url, bad_url, delim,
  number, percentage, dimension, whitespace, comment, cdo, cdc, colon, semicolon,
  comma, include_match, dash_match, prefix_match, suffix_match, substring_match,
  open_paren, close_paren, open_square, close_square, open_curly, close_curly,
};

struct CssToken {
  CssTokenKind kind = CssTokenKind::delim;
  std::size_t begin = 0;  // source offsets of the whole token
  std::size_t end = 0;
  // ident, function, at-keyword, hash: the name; string, url: the decoded
  // text; dimension: the unit; delim: the one character.
  std::string value;
  // number, percentage, dimension: where the number as written (sign
  // included) ends; it starts at `begin`.
  std::size_t number_end = 0;
  // An opener (function or block): the index of the token that closes it
  // (only the closer of the same kind closes, as in a browser), or the
  // number of tokens when the block runs to the end. Any other token: its
  // own index.
  std::size_t block_end = 0;
  bool hash_is_id = false;
  // The token holds an escape or a NUL: its written form may differ from
  // its source. Without one, every token but a string or a URL is written
  // exactly as its source.
  bool escaped = false;

  [[nodiscard]] bool is_space_or_comment() const {
    return kind == CssTokenKind::whitespace || kind == CssTokenKind::comment;
  }
  // A function token or one of the three block openers.
  [[nodiscard]] bool opens_block() const {
    return kind == CssTokenKind::function || kind == CssTokenKind::open_paren ||
           kind == CssTokenKind::open_square || kind == CssTokenKind::open_curly;
  }
  [[nodiscard]] bool is_closer() const {
    return kind == CssTokenKind::close_paren || kind == CssTokenKind::close_square ||
           kind == CssTokenKind::close_curly;
  }
  [[nodiscard]] bool is_delim(char c) const { return kind == CssTokenKind::delim && value.size() == 1 && value[0] == c; }
};

// Every token of the text, in order, each opener paired with its closer in
// the same pass (no recursion); the tokenizer never fails.
[[nodiscard]] std::vector<CssToken> css_tokenize(std::string_view text);

// The number of a number, percentage or dimension token as written.
[[nodiscard]] inline std::string_view css_number_text(const CssToken& t, std::string_view source) {
  return source.substr(t.begin, t.number_end - t.begin);
}

// The closer written for a block opened by this token: ")" for a function or
// a parenthesis, "]" or "}".
[[nodiscard]] std::string_view css_block_closer(const CssToken& opener);

// The token's written form: what the tokenizer writes back for it. White space
// and comments, numbers and bad tokens as written; names and strings with the
// escapes they need (strings always in double quotes).
[[nodiscard]] std::string css_token_written(const CssToken& token, std::string_view source);
void css_token_write(std::string& out, const CssToken& token, std::string_view source);

// Serialisations of CSS identifiers and strings (a string in double quotes).
void css_write_ident(std::string& out, std::string_view ident);
void css_write_string(std::string& out, std::string_view text);

}  // namespace quillory
