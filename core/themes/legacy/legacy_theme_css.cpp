// The legacy style sheet check. It walks the sheet's CSS tokens, so that
// where it sees a string, a comment, a url(), a block or the end of a
// declaration is where the browser sees one: a quote inside an unquoted
// url(), inside a comment or after a ";" in a --ground value starts no string
// that could hide a rule, and an escaped brace is text.
#include "core/themes/legacy/legacy_theme_css.h"

#include <algorithm>
#include <vector>

#include "core/text/unicode.h"
#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/css/theme_text.h"

namespace quillory {
namespace {

enum class BlockMode { light, dark, ignore };

using Kind = CssTokenKind;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

class Scanner {
 public:
  Scanner(std::string_view css, std::string_view id) : s_(css), id_(id), t_(css_tokenize(css)) {}

  Result<ThemeGround> run() {
    std::vector<std::size_t> ends;  // the closers of the open grouping at-rule blocks
    std::size_t i = 0;
    while (true) {
      const std::size_t end = ends.empty() ? t_.size() : ends.back();
      i = skip_space(i, end);
      if (i >= end) {
        if (ends.empty()) return ground_;
        ends.pop_back();
        i = end + 1;
        continue;
      }
      const CssToken& t = t_[i];
      if (t.kind == Kind::close_curly) {  // a stray "}": only the top level has one
        ++i;
        continue;
      }
      if (t.kind == Kind::at_keyword) {
        const std::size_t stop = statement_end(i + 1, end);
        const std::string excerpt = "@" + css_excerpt(source(t.begin + 1, stop, end));
        const std::string_view prelude = source(t.end, stop, end);
        const bool block = stop < end && t_[stop].kind == Kind::open_curly;
        std::string name = t.value;
        name.erase(0, name.find_first_not_of('-') == std::string::npos ? name.size() : name.find_first_not_of('-'));
        name = ascii_lower(std::move(name));
        if (name == "media" || name == "supports" || name == "layer" || name == "scope" || name == "container") {
          if (!block || ends.size() >= kLegacyAtRuleDepthLimit) return unscoped(excerpt);
          ends.push_back(t_[stop].block_end);
          i = stop + 1;
        } else if (name == "keyframes") {
          if (!text_trim_white_space(prelude).starts_with(id_)) return foreign(excerpt);
          i = block ? t_[stop].block_end + 1 : stop + 1;
        } else {
          return unscoped(excerpt);
        }
        continue;
      }
      const std::size_t stop = statement_end(i, end);
      const std::string_view selector = text_trim_white_space(source(t.begin, stop, end));
      if (stop >= end || t_[stop].kind != Kind::open_curly) return unscoped(css_excerpt(selector));
      for (const std::string_view piece : selector_pieces(i, stop)) {
        if (!theme_selector_is_scoped(piece, id_)) return unscoped(css_excerpt(piece));
      }
      const bool dark = selector.find("[data-mode=\"dark\"]") != std::string_view::npos ||
                        selector.find("[data-mode='dark']") != std::string_view::npos;
      scan_block(stop, dark ? BlockMode::dark : BlockMode::light);
      i = t_[stop].block_end + 1;
    }
  }

 private:
  // The next token from `i` that is neither white space nor a comment, or `end`.
  std::size_t skip_space(std::size_t i, std::size_t end) const {
    while (i < end && t_[i].is_space_or_comment()) ++i;
    return i;
  }

  // The first ";" or "{" from `i` outside nested blocks (a "{" inside
  // parentheses belongs to them, as it does for the browser), or `end`.
  std::size_t statement_end(std::size_t i, std::size_t end) const {
    while (i < end) {
      const CssToken& t = t_[i];
      if (t.kind == Kind::semicolon || t.kind == Kind::open_curly) return i;
      i = t.opens_block() ? t.block_end + 1 : i + 1;
    }
    return end;
  }

  // The source text from `begin` to the start of token `stop` (or of the
  // token that ends the enclosing block, or the text's end).
  std::string_view source(std::size_t begin, std::size_t stop, std::size_t end) const {
    const std::size_t at = std::min(stop, end) < t_.size() ? t_[std::min(stop, end)].begin : s_.size();
    return s_.substr(begin, at > begin ? at - begin : 0);
  }

  // The selector list's pieces: split at its commas outside nested blocks;
  // pieces of white space only are left out.
  std::vector<std::string_view> selector_pieces(std::size_t i, std::size_t stop) const {
    std::vector<std::string_view> pieces;
    std::size_t start = t_[i].begin;
    const auto push = [&](std::size_t at) {
      const std::string_view piece = s_.substr(start, at - start);
      if (!text_trim_white_space(piece).empty()) pieces.push_back(piece);
    };
    while (i < stop) {
      const CssToken& t = t_[i];
      if (t.kind == Kind::comma) {
        push(t.begin);
        start = t.end;
      }
      i = t.opens_block() ? std::min(t.block_end + 1, stop) : i + 1;
    }
    push(t_[stop].begin);
    return pieces;
  }

  // A declaration block opened at token `open`: a name ending in "--ground"
  // followed by a colon, at the block's own level, whose value up to the
  // next ";" (or the block's end) is one hash of 3, 6 or 8 hexadecimal
  // digits, sets the ground of the block's mode.
  void scan_block(std::size_t open, BlockMode mode) {
    const std::size_t end = t_[open].block_end;
    std::size_t i = open + 1;
    while (i < end) {
      const CssToken& t = t_[i];
      if (t.kind == Kind::ident && std::string_view(t.value).ends_with("--ground")) {
        const std::size_t colon = skip_space(i + 1, end);
        if (colon < end && t_[colon].kind == Kind::colon) {
          i = ground_value(colon + 1, end, mode);
          continue;
        }
      }
      i = t.opens_block() ? t.block_end + 1 : i + 1;
    }
  }

  // Reads a ground value from `i`; answers where the declaration ends.
  std::size_t ground_value(std::size_t i, std::size_t end, BlockMode mode) {
    const std::size_t stop = statement_end(i, end);
    const std::size_t value = skip_space(i, stop);
    if (value >= stop || t_[value].kind != Kind::hash || skip_space(value + 1, stop) != stop) return stop;
    const std::string_view text = s_.substr(t_[value].begin, t_[value].end - t_[value].begin);
    const bool hex = (text.size() == 4 || text.size() == 7 || text.size() == 9) &&
                     std::all_of(text.begin() + 1, text.end(), is_hex);
    if (hex && mode != BlockMode::ignore) (mode == BlockMode::light ? ground_.light : ground_.dark) = std::string(text);
    return stop;
  }

  Result<ThemeGround> unscoped(std::string_view excerpt) const {
    return fail(CoreError::invalid_input("every rule has to be scoped to [data-theme=\"" + std::string(id_) +
                                         "\"], and this one is not: " + std::string(excerpt)));
  }
  Result<ThemeGround> foreign(std::string_view excerpt) const {
    return fail(CoreError::invalid_input("an @keyframes name has to start with " + std::string(id_) +
                                         ", so it cannot rename another theme's animation: " + std::string(excerpt)));
  }

  std::string_view s_;
  std::string_view id_;
  std::vector<CssToken> t_;
  ThemeGround ground_;
};

}  // namespace

Result<ThemeGround> legacy_theme_css_check(std::string_view css, std::string_view theme_id) {
  return Scanner(css, theme_id).run();
}

std::string css_excerpt(std::string_view text) {
  std::string joined;
  for (const std::string_view word : text_words(text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  if (text_scalar_count(joined) <= 80) return joined;
  std::string cut(text_first_chars(joined, 80));
  cut += "\u2026";
  return cut;
}

}  // namespace quillory
