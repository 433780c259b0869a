// The rule reader: rules, declarations and the token-run check over one
// tokenisation of the sheet. Every nested read is bounded by its level limit
// before it recurses, so no input can grow the stack.
#include "core/themes/css/theme_css_rules.h"

#include <optional>

#include "core/text/unicode.h"
#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/theme_text.h"

namespace quillory {
namespace {

// The level checks use "greater than", so level 16 still passes and 17 fails: a rule inside 16
// nested @media blocks is read at level 16, and one more @media refuses the sheet.
constexpr int kRuleLevelLimit = 16;

class RuleReader {
 public:
  // css_ is only a view and the tokens are used as offsets into it, so the caller's text must
  // outlive the reader. The rules handed out own their strings.
  RuleReader(std::string_view css, bool strict)
      : css_(css), tokens_(css_tokenize(css)), strict_(strict) {}

  bool read(std::vector<ThemeCssRule>& out) { return read_rules(0, tokens_.size(), 0, false, out); }

 private:
  std::size_t skip_space(std::size_t i, std::size_t end) const {
    while (i < end && tokens_[i].is_space_or_comment()) ++i;
    return i;
  }
  // The first index after the block opened at i (or the range end).
  std::size_t after_block(std::size_t i, std::size_t end) const {
    // A block whose closer lies at or past the range end yields end itself, not one past it, so
    // the callers' "i < end" loops stop exactly there.
    const std::size_t close = tokens_[i].block_end;
    return close >= end ? end : close + 1;
  }
  // One past the last token has no begin offset, so the end of the sheet stands in and a slice can
  // run to the last byte.
  std::size_t offset(std::size_t i) const { return i < tokens_.size() ? tokens_[i].begin : css_.size(); }

  // Algorithm of the token-run check over [i, end).
  bool check_run(std::size_t i, std::size_t end, int level) const {
    // Tested before the loop, so even an empty block one level too deep is refused.
    if (level > kRuleLevelLimit) return false;
    while (i < end) {
      const CssToken& t = tokens_[i];
      if (t.is_space_or_comment()) {
        ++i;
        continue;
      }
      // Closers that match are jumped over together with their block, so a closer met here is a
      // stray one, as in "a ] { b: c }".
      if (t.kind == CssTokenKind::open_curly || t.kind == CssTokenKind::bad_url ||
          t.kind == CssTokenKind::bad_string || t.is_closer()) {
        return false;
      }
      if (t.opens_block()) {
        // The recursion sees only the block's contents, cut at the range end when the closer lies
        // beyond it. The step after it passes the closer, which would otherwise be taken for a
        // stray.
        const std::size_t close = std::min(tokens_[i].block_end, end);
        if (!check_run(i + 1, close, level + 1)) return false;
        i = after_block(i, end);
        continue;
      }
      ++i;
    }
    return true;
  }

  // Checks depth and nothing else: braces, semicolons and bad tokens all pass. That suits blocks
  // whose contents are thrown away, where only the nesting still matters.
  bool skip_nested(std::size_t i, std::size_t end, int level) const {
    if (level > kRuleLevelLimit) return false;
    while (i < end) {
      if (tokens_[i].opens_block()) {
        if (!skip_nested(i + 1, std::min(tokens_[i].block_end, end), level + 1)) return false;
        i = after_block(i, end);
      } else {
        ++i;
      }
    }
    return true;
  }

  // The source text of the tokens [i, end): the same as tokenizing that
  // slice on its own, since it starts and ends at token boundaries.
  std::string text_of(std::size_t i, std::size_t end) const {
    // White space and comments at the ends are trimmed anyway.
    while (i < end && tokens_[i].is_space_or_comment()) ++i;
    while (end > i && tokens_[end - 1].is_space_or_comment()) --end;
    std::string out;
    while (i < end) {
      const CssToken& t = tokens_[i];
      if (t.kind == CssTokenKind::comment) {
        out += ' ';
        ++i;
      } else if (t.opens_block() && t.kind != CssTokenKind::open_curly) {
        // A () or [] block or a function is copied whole, so comments inside it stay as written.
        // Without a closer in the range, the copy runs to where the range ends in the text.
        const std::size_t close = tokens_[i].block_end;
        const std::size_t stop = close < end ? tokens_[close].end : offset(end);
        out.append(css_.substr(t.begin, stop - t.begin));
        i = close < end ? close + 1 : end;
      } else {
        out.append(css_.substr(t.begin, t.end - t.begin));
        ++i;
      }
    }
    // Only other Unicode white space (inside a name, to the tokenizer) can
    // be left at the ends now.
    if (out.empty() || (static_cast<unsigned char>(out.front()) < 0x80 && static_cast<unsigned char>(out.back()) < 0x80)) {
      return out;
    }
    // A first or last byte of 0x80 or more belongs to a multi-byte UTF-8 character, which may be
    // white space that the tokenizer took for part of a name.
    const std::string_view trimmed = text_trim_white_space(out);
    if (trimmed.size() == out.size()) return out;
    return std::string(trimmed);
  }

  // What the block after a prelude holds: declarations, further rules, or content to pass over.
  // With refuse the whole sheet fails, not just the one rule.
  enum class Kind { declarations, group, skip, refuse };

  // Names are compared with case, so "@MEDIA" is refused. An empty prelude counts as a plain rule.
  Kind kind_of(std::string_view prelude) const {
    if (prelude.empty() || prelude[0] != '@' || prelude.starts_with("@font-face")) return Kind::declarations;
    std::string_view name = prelude;
    const std::size_t space = text_find_white_space(name);
    // Cutting at white space and then at "(" finds the name with or without a space after it:
    // "@media(max-width: 600px)" is first cut to "@media(max-width:" and then to "@media".
    if (space != std::string_view::npos) name = name.substr(0, space);
    const std::size_t paren = name.find('(');
    if (paren != std::string_view::npos) name = name.substr(0, paren);
    if (name == "@media" || name == "@supports") return Kind::group;
    if (name == "@container" || name == "@layer" || name == "@scope") return strict_ ? Kind::refuse : Kind::group;
    if (name == "@keyframes" || name == "@-webkit-keyframes") return strict_ ? Kind::refuse : Kind::skip;
    return Kind::refuse;
  }

  bool read_declarations(std::size_t i, std::size_t end, std::vector<ThemeCssDeclaration>& out) const {
    while (true) {
      i = skip_space(i, end);
      if (i >= end) return true;
      const CssToken& t = tokens_[i];
      // Empty declarations are let through, so "color: red; ; " gives one declaration.
      if (t.kind == CssTokenKind::semicolon) {
        ++i;
        continue;
      }
      if (t.kind != CssTokenKind::ident) return false;
      ThemeCssDeclaration decl{t.value, {}};
      i = skip_space(i + 1, end);
      if (i >= end || tokens_[i].kind != CssTokenKind::colon) return false;
      const std::size_t value_start = i + 1;
      std::size_t j = value_start;
      // Blocks are jumped over whole, so a semicolon inside parentheses does not end the value. A
      // "{" block is jumped too, but check_run then refuses it.
      while (j < end && tokens_[j].kind != CssTokenKind::semicolon) {
        j = tokens_[j].opens_block() ? after_block(j, end) : j + 1;
      }
      if (!check_run(value_start, j, 0)) return false;
      decl.value = text_of(value_start, j);
      if (decl.value.empty()) return false;
      out.push_back(std::move(decl));
      // The last declaration needs no semicolon: j is then end, and the next pass returns true.
      i = j < end ? j + 1 : j;
    }
  }

  // Appends to one flat list in source order. A group's own prelude is not stored; the rules
  // inside it only carry nested = true. On false, out may already hold rules, which the caller
  // must drop.
  bool read_rules(std::size_t i, std::size_t end, int level, bool nested, std::vector<ThemeCssRule>& out) const {
    if (level > kRuleLevelLimit) return false;
    while (true) {
      i = skip_space(i, end);
      if (i >= end) return true;
      const std::size_t start = i;
      std::size_t j = i;
      while (j < end && tokens_[j].kind != CssTokenKind::semicolon && tokens_[j].kind != CssTokenKind::open_curly) {
        j = tokens_[j].opens_block() ? after_block(j, end) : j + 1;
      }
      // Runs before the prelude is used, so a stray "}" ahead of a rule fails here.
      if (!check_run(start, j, 0)) return false;
      const std::string prelude = text_of(start, j);
      // A prelude that ends at ";" or at the range end has no block, which refuses "@import
      // url(x.css);" as well as "a:b".
      if (j >= end || tokens_[j].kind != CssTokenKind::open_curly) return false;
      const std::size_t block_end = tokens_[j].block_end;
      // A block that runs to the end of its range never found its "}".
      if (block_end >= end) return false;
      switch (kind_of(prelude)) {
        case Kind::declarations: {
          ThemeCssRule rule{prelude, {}, nested};
          if (!read_declarations(j + 1, block_end, rule.declarations)) return false;
          // Lenient mode drops the rule only after its declarations were read, so a malformed
          // @font-face still fails the sheet.
          if (!(strict_ == false && rule.prelude == "@font-face")) out.push_back(std::move(rule));
          break;
        }
        case Kind::group:
          if (!read_rules(j + 1, block_end, level + 1, true, out)) return false;
          break;
        case Kind::skip:
          // The level starts again at 0, so the skipped block has its own full allowance however
          // deep it stands.
          if (!skip_nested(j + 1, block_end, 0)) return false;
          break;
        case Kind::refuse:
          return false;
      }
      i = block_end + 1;
    }
  }

  std::string_view css_;
  std::vector<CssToken> tokens_;
  bool strict_;
};

Result<std::vector<ThemeCssRule>> parse(std::string_view css, bool strict) {
  RuleReader reader(css, strict);
  std::vector<ThemeCssRule> rules;
  // Rules read before the failure go away with the local vector, so callers get the full list or
  // the error.
  if (!reader.read(rules)) {
    return fail(CoreError::invalid_input(std::string(strict ? kThemeCssStrictError : kThemeCssLenientError)));
  }
  return rules;
}

}  // namespace

Result<std::vector<ThemeCssRule>> theme_css_parse_rules(std::string_view css) { return parse(css, true); }

Result<std::vector<ThemeCssRule>> theme_css_parse_rules_lenient(std::string_view css) { return parse(css, false); }

// Walks tokens as RuleReader::text_of does, but checks no syntax. An unclosed () or [] block runs
// to the end of the slice. A "{" is copied alone, so comments between braces also become spaces.
std::string theme_css_source_text(std::string_view slice) {
  const std::vector<CssToken> tokens = css_tokenize(slice);
  std::string out;
  std::size_t i = 0;
  while (i < tokens.size()) {
    const CssToken& t = tokens[i];
    if (t.kind == CssTokenKind::comment) {
      out += ' ';
      ++i;
    } else if (t.opens_block() && t.kind != CssTokenKind::open_curly) {
      const std::size_t close = tokens[i].block_end;
      const std::size_t stop = close < tokens.size() ? tokens[close].end : slice.size();
      out += slice.substr(t.begin, stop - t.begin);
      i = close < tokens.size() ? close + 1 : tokens.size();
    } else {
      out += slice.substr(t.begin, t.end - t.begin);
      ++i;
    }
  }
  return std::string(text_trim_white_space(out));
}

}  // namespace quillory
