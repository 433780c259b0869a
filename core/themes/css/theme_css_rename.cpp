// The rename walk and the comparable token walk: each level ends at its last
// significant token, so trailing white space and comments are dropped.
#include "core/themes/css/theme_css_rename.h"

#include <algorithm>

#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/css_url_function.h"

namespace quillory {
namespace {

// Shared by both walks, which start at depth 0 and refuse depth 33, so deep nesting ends in a
// plain failure and not in unbounded recursion.
constexpr int kDepthLimit = 32;

// The source text with its tokens, and the index steps that both walks share. css is a view, so
// the text must outlive the Sheet.
struct Sheet {
  explicit Sheet(std::string_view text) : css(text), tokens(css_tokenize(text)) {}
  std::string_view css;
  std::vector<CssToken> tokens;

  // The end of the level's significant tokens within [i, end).
  [[nodiscard]] std::size_t last_significant(std::size_t i, std::size_t end) const {
    while (end > i && tokens[end - 1].is_space_or_comment()) --end;
    // Returns i when the range holds nothing but white space and comments, which makes the level
    // empty.
    return end;
  }
  [[nodiscard]] std::size_t close_of(std::size_t i, std::size_t end) const { return std::min(tokens[i].block_end, end); }
  // Steps past the closing token, or stays at end when the block has no closer inside its level.
  [[nodiscard]] static std::size_t after(std::size_t close, std::size_t end) { return close >= end ? end : close + 1; }
};

// Holds the sheet by reference and the ids as views, so all three must outlive the walk.
class RenameWalk {
 public:
  RenameWalk(const Sheet& sheet, std::string_view old_id, std::string_view new_id)
      : s_(sheet), old_(old_id), new_(new_id) {
    // Bare identifiers are matched with the dash, so an identifier equal to the id alone stays as
    // it is. Strings go through theme_name_rename, which moves the exact id as well.
    old_dash_ = std::string(old_id) + "-";
  }

  // Each level keeps its own state, so a property seen inside a block can't affect what follows
  // the block. Only the font-family and attribute flags are handed down. On false, out holds a
  // partial sheet.
  bool walk(std::size_t i, std::size_t end, int depth, bool in_font_family, bool in_attribute, std::string& out) const {
    if (depth > kDepthLimit) return false;
    const std::size_t last = s_.last_significant(i, end);
    std::string last_ident;
    bool have_ident = false;
    bool in_animation = false;
    bool after_keyframes = false;
    while (i < last) {
      const CssToken& t = s_.tokens[i];
      // The tests below use the flags as they stood before this token.
      const bool ff0 = in_font_family;
      const bool anim0 = in_animation;
      const bool kf0 = after_keyframes;
      bool keyframes_off_after = false;
      switch (t.kind) {
        case CssTokenKind::ident:
          last_ident = t.value;
          have_ident = true;
          keyframes_off_after = true;
          break;
        case CssTokenKind::colon:
          // The last identifier before a colon is taken as the property name, compared with exact
          // case. The flags last until a semicolon or another colon, so in "animation: a-x 1s, a-y
          // 2s" both names are moved.
          in_animation = have_ident && (last_ident == "animation" || last_ident == "animation-name");
          in_font_family = have_ident && last_ident == "font-family";
          break;
        case CssTokenKind::at_keyword:
          after_keyframes = t.value == "keyframes" || t.value == "-webkit-keyframes";
          break;
        default:
          break;
      }
      // For the id "jotter", jotter-pop is moved in an animation, in a font family or right after
      // @keyframes; elsewhere, as in the class .jotter-pop, it is copied.
      if (t.kind == CssTokenKind::ident && (ff0 || anim0 || kf0) && t.value.starts_with(old_dash_)) {
        css_write_ident(out, theme_name_rename(t.value, old_, new_));
      } else if (t.kind == CssTokenKind::string &&
                 (ff0 || (in_attribute && have_ident && last_ident == "data-theme"))) {
        css_write_string(out, theme_name_rename(t.value, old_, new_));
      } else if (t.opens_block()) {
        const std::size_t close = s_.close_of(i, end);
        // The reference is kept as it is, even if it contains the id, and is written in double
        // quotes. Anything but a single string inside url( fails the rename.
        if (css_function_is_url(t)) {
          auto inner = css_url_function_string(s_.tokens, i + 1, close);
          if (!inner) return false;
          out += "url(";
          css_write_string(out, *inner);
          out += ')';
        } else {
          css_token_write(out, t, s_.css);
          // Function arguments and parentheses still belong to the font-family value, so names
          // there are moved; square and curly blocks start afresh.
          const bool inner_ff = in_font_family && t.kind != CssTokenKind::open_square && t.kind != CssTokenKind::open_curly;
          if (!walk(i + 1, close, depth + 1, inner_ff, t.kind == CssTokenKind::open_square, out)) return false;
          out += css_block_closer(t);
        }
        i = Sheet::after(close, end);
        continue;
      } else {
        css_token_write(out, t, s_.css);
      }
      if (t.kind == CssTokenKind::semicolon) {
        in_animation = false;
        in_font_family = false;
      }
      // Only the first identifier after @keyframes is the animation's name. Clearing the flag once
      // that token is written leaves later ones alone.
      if (keyframes_off_after) after_keyframes = false;
      ++i;
    }
    return true;
  }

 private:
  const Sheet& s_;
  std::string_view old_;
  std::string_view new_;
  std::string old_dash_;
};

// Appends blocks to one flat list: opener, contents, closer. Fails past the depth limit with out
// partly filled.
bool comparable_walk(const Sheet& s, std::size_t i, std::size_t end, int depth, std::vector<std::string>& out) {
  if (depth > kDepthLimit) return false;
  const std::size_t last = s.last_significant(i, end);
  while (i < last) {
    const CssToken& t = s.tokens[i];
    if (t.kind == CssTokenKind::whitespace) {
      if (out.empty() || out.back() != " ") out.emplace_back(" ");
      ++i;
    } else if (t.kind == CssTokenKind::comment) {
      ++i;
    } else if (t.opens_block()) {
      const std::size_t close = s.close_of(i, end);
      out.push_back(css_token_written(t, s.css));
      if (!comparable_walk(s, i + 1, close, depth + 1, out)) return false;
      out.emplace_back(css_block_closer(t));
      i = Sheet::after(close, end);
    } else {
      out.push_back(css_token_written(t, s.css));
      ++i;
    }
  }
  return true;
}

}  // namespace

std::string theme_name_rename(std::string_view name, std::string_view old_id, std::string_view new_id) {
  if (name == old_id) return std::string(new_id);
  // The size check keeps the index below in range, and the dash check leaves "jotters" alone when
  // the id is "jotter".
  if (name.size() > old_id.size() && name.starts_with(old_id) && name[old_id.size()] == '-') {
    std::string out(new_id);
    out += name.substr(old_id.size());
    return out;
  }
  return std::string(name);
}

Result<std::string> theme_css_rename(std::string_view css, std::string_view old_id, std::string_view new_id,
                                     bool in_font_family) {
  const Sheet sheet(css);
  std::string out;
  out.reserve(css.size());
  // The walk starts outside any attribute; square brackets set that flag for their own contents.
  if (!RenameWalk(sheet, old_id, new_id).walk(0, sheet.tokens.size(), 0, in_font_family, false, out)) {
    return fail(CoreError::invalid_input(std::string(kThemeRenameError)));
  }
  return out;
}

std::optional<std::vector<std::string>> css_comparable_tokens(std::string_view css) {
  const Sheet sheet(css);
  std::vector<std::string> out;
  if (!comparable_walk(sheet, 0, sheet.tokens.size(), 0, out)) return std::nullopt;
  const auto first = std::ranges::find_if(out, [](const std::string& s) { return s != " "; });
  // When the list holds only white space, first is the end and everything is erased, which gives
  // an empty list and not nullopt.
  out.erase(out.begin(), first);
  while (!out.empty() && out.back() == " ") out.pop_back();
  return out;
}

}  // namespace quillory
