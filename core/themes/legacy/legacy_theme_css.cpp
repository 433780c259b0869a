// The legacy style sheet check. It walks the sheet's CSS tokens, so that
// where it sees a string, a comment, a url(), a block or the end of a
// declaration is where the browser sees one: a quote inside an unquoted
// url(), inside a comment or after a ";" in a --ground value starts no string
// that could hide a rule, and an escaped brace is text.
#include "core/themes/legacy/legacy_theme_css.h"

#include <algorithm>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/css/theme_text.h"

namespace quillory {
namespace {

enum class BlockMode { light, dark, ignore };

using Kind = CssTokenKind;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A selector of a list: its text and its tokens [first, last).
struct Piece {
  std::string_view text;
  std::size_t first = 0;
  std::size_t last = 0;
};

// An at-rule's name without its leading hyphens, lowered in ASCII.
std::string at_rule_name(const CssToken& at) {
  const std::size_t start = at.value.find_first_not_of('-');
  std::string name = start == std::string::npos ? std::string() : at.value.substr(start);
  std::ranges::transform(name, name.begin(), ascii_to_lower);
  return name;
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
        const std::string name = at_rule_name(t);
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
      for (const Piece& piece : selector_pieces(i, stop)) {
        if (!theme_selector_is_scoped(piece.text, id_)) return unscoped(css_excerpt(piece.text));
      }
      const bool dark = selector.find("[data-mode=\"dark\"]") != std::string_view::npos ||
                        selector.find("[data-mode='dark']") != std::string_view::npos;
      QUILLORY_TRY(check_nested_rules(stop));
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
  std::vector<Piece> selector_pieces(std::size_t i, std::size_t stop) const {
    std::vector<Piece> pieces;
    std::size_t first = i;
    const auto push = [&](std::size_t last) {
      const std::size_t begin = first < last ? t_[first].begin : 0;
      const std::string_view piece = first < last ? s_.substr(begin, t_[last - 1].end - begin) : std::string_view();
      if (!text_trim_white_space(piece).empty()) pieces.push_back({piece, first, last});
    };
    while (i < stop) {
      const CssToken& t = t_[i];
      if (t.kind == Kind::comma) {
        push(i);
        first = i + 1;
      }
      i = t.opens_block() ? std::min(t.block_end + 1, stop) : i + 1;
    }
    push(stop);
    return pieces;
  }

  // Whether a rule nested in a scoped style rule stays inside the theme once
  // it is read against its parent, as the browser reads it: a selector
  // without "&" is relative to the parent (a descendant or sibling of it);
  // one that begins with "&" begins with the parent; any other use of "&"
  // (:not(&), :has(&), .x &) reaches outside it unless the selector is
  // scoped on its own.
  bool nested_is_scoped(const Piece& piece) const {
    const std::size_t lead = skip_space(piece.first, piece.last);
    if (lead < piece.last && t_[lead].is_delim('&')) return true;
    const bool nests = std::any_of(t_.begin() + static_cast<std::ptrdiff_t>(lead),
                                   t_.begin() + static_cast<std::ptrdiff_t>(piece.last),
                                   [](const CssToken& t) { return t.is_delim('&'); });
    return !nests || theme_selector_is_scoped(piece.text, id_);
  }

  Status check_nested(std::size_t i, std::size_t stop) const {
    for (const Piece& piece : selector_pieces(i, stop)) {
      if (!nested_is_scoped(piece)) return unscoped(css_excerpt(piece.text));
    }
    return {};
  }

  // The first ";" from `i` at this level, stepping over every block: where
  // a custom property's value ends, braces and all.
  std::size_t declaration_end(std::size_t i, std::size_t end) const {
    while (i < end && t_[i].kind != Kind::semicolon) i = t_[i].opens_block() ? t_[i].block_end + 1 : i + 1;
    return std::min(i, end);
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

  // Every rule nested in the scoped style rule whose block opens at token
  // `open`, at any depth and inside nested at-rules, checked against its
  // parent; a nested @scope's root selectors too. A custom property's
  // value, braces included, is a value and holds no rule.
  Status check_nested_rules(std::size_t open) const {
    std::vector<std::size_t> ends{t_[open].block_end};  // the closers of the open nested blocks
    std::size_t i = open + 1;
    while (!ends.empty()) {
      const std::size_t end = ends.back();
      i = skip_space(i, end);
      if (i >= end) {
        ends.pop_back();
        i = end + 1;
        continue;
      }
      const CssToken& t = t_[i];
      if (t.kind == Kind::semicolon) {
        ++i;
        continue;
      }
      if (t.kind == Kind::at_keyword) {
        const std::size_t stop = statement_end(i + 1, end);
        if (at_rule_name(t) == "scope") QUILLORY_TRY(check_scope_start(i + 1, stop));
        if (stop < end && t_[stop].kind == Kind::open_curly) ends.push_back(t_[stop].block_end);
        i = stop + 1;
        continue;
      }
      if (t.kind == Kind::ident && std::string_view(t.value).starts_with("--")) {
        const std::size_t colon = skip_space(i + 1, end);
        if (colon < end && t_[colon].kind == Kind::colon) {
          i = declaration_end(colon + 1, end) + 1;
          continue;
        }
      }
      const std::size_t stop = statement_end(i, end);
      if (stop < end && t_[stop].kind == Kind::open_curly) {
        QUILLORY_TRY(check_nested(i, stop));
        ends.push_back(t_[stop].block_end);
      }
      i = stop + 1;
    }
    return {};
  }

  // A nested @scope's root, the selectors in the parentheses that open its
  // prelude, is read against the parent as a nested rule is.
  Status check_scope_start(std::size_t i, std::size_t stop) const {
    const std::size_t open = skip_space(i, stop);
    if (open >= stop || t_[open].kind != Kind::open_paren) return {};
    return check_nested(open + 1, std::min(t_[open].block_end, stop));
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

  std::unexpected<CoreError> unscoped(std::string_view excerpt) const {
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
