// The legacy style sheet scanner. It reads strings and escapes as a browser
// does, so that nothing it passes over as text can be a rule to the browser:
// a backslash outside strings makes the next byte plain text ("\{" or "\}"
// cannot move a rule into or out of a block), and a string ends before an
// unescaped line break (a rule after it cannot hide inside the string).
#include "core/themes/legacy/legacy_theme_css.h"

#include <algorithm>
#include <cctype>

#include "core/text/unicode.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/css/theme_text.h"

namespace quillory {
namespace {

enum class BlockMode { light, dark, ignore };

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Scanner {
 public:
  Scanner(std::string_view css, std::string_view id) : s_(css), id_(id) {}

  Result<ThemeGround> run() {
    std::size_t depth = 0;  // open grouping at-rule blocks
    while (true) {
      skip_space();
      if (pos_ >= s_.size()) return ground_;
      const char c = s_[pos_];
      if (c == '}') {
        ++pos_;
        if (depth > 0) --depth;
        continue;
      }
      if (c == '@') {
        const std::size_t at = pos_;
        ++pos_;
        const std::size_t name_start = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-')) ++pos_;
        std::string name(s_.substr(name_start, pos_ - name_start));
        name.erase(0, name.find_first_not_of('-') == std::string::npos ? name.size() : name.find_first_not_of('-'));
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::size_t prelude_start = pos_;
        const char stop = scan_to_statement_end();
        const std::size_t stop_at = pos_;
        const std::string excerpt = "@" + css_excerpt(s_.substr(at + 1, stop_at - at - 1));
        const std::string_view prelude = s_.substr(prelude_start, stop_at - prelude_start);
        if (stop != 0) ++pos_;
        const bool block = stop == '{';
        if (name == "media" || name == "supports" || name == "layer" || name == "scope" || name == "container") {
          if (!block || depth >= kLegacyAtRuleDepthLimit) return unscoped(excerpt);
          ++depth;
        } else if (name == "keyframes") {
          if (!text_trim_white_space(prelude).starts_with(id_)) return foreign(excerpt);
          if (block) scan_block(BlockMode::ignore);
        } else {
          return unscoped(excerpt);
        }
        continue;
      }
      const std::size_t start = pos_;
      const char stop = scan_to_statement_end();
      const std::string_view selector = text_trim_white_space(s_.substr(start, pos_ - start));
      if (stop != 0) ++pos_;
      if (stop != '{') return unscoped(css_excerpt(selector));
      for (const std::string_view piece : theme_css_split_selectors(selector)) {
        if (!theme_selector_is_scoped(piece, id_)) return unscoped(css_excerpt(piece));
      }
      const bool dark = selector.find("[data-mode=\"dark\"]") != std::string_view::npos ||
                        selector.find("[data-mode='dark']") != std::string_view::npos;
      scan_block(dark ? BlockMode::dark : BlockMode::light);
    }
  }

 private:
  void skip_space() {
    while (pos_ < s_.size()) {
      if (is_space(s_[pos_])) {
        ++pos_;
      } else if (s_[pos_] == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        const std::size_t end = s_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  // A string ends at its quote or, as a browser reads it, before an
  // unescaped line break; an escaped line break (CR LF counting as one)
  // continues it.
  void skip_string() {
    const char quote = s_[pos_++];
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '\\') {
        pos_ += s_.substr(pos_ + 1, 2) == "\r\n" ? 3 : 2;
      } else if (c == '\n' || c == '\r' || c == '\f') {
        return;
      } else {
        ++pos_;
        if (c == quote) return;
      }
    }
    pos_ = std::min(pos_, s_.size());
  }

  // Moves to the first ";" or "{" outside strings and comments and answers
  // it, or answers 0 at the end of the text.
  char scan_to_statement_end() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '"' || c == '\'') {
        skip_string();
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        const std::size_t end = s_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? s_.size() : end + 2;
      } else if (c == '\\') {
        pos_ = std::min(pos_ + 2, s_.size());
      } else if (c == ';' || c == '{') {
        return c;
      } else {
        ++pos_;
      }
    }
    return 0;
  }

  void ground_declaration(BlockMode mode) {
    pos_ += 8;
    const std::size_t end = std::min(s_.find_first_of("};", pos_), s_.size());
    std::string_view rest = text_trim_white_space(s_.substr(pos_, end - pos_));
    pos_ = end;
    if (!rest.starts_with(':')) return;
    const std::string_view value = text_trim_white_space(rest.substr(1));
    const bool hex = value.starts_with('#') && (value.size() == 4 || value.size() == 7 || value.size() == 9) &&
                     std::all_of(value.begin() + 1, value.end(), is_hex);
    if (!hex || mode == BlockMode::ignore) return;
    (mode == BlockMode::light ? ground_.light : ground_.dark) = std::string(value);
  }

  // From just after a block's "{" to just after its "}".
  void scan_block(BlockMode mode) {
    std::size_t depth = 1;
    while (depth > 0) {
      skip_space();
      if (pos_ >= s_.size()) return;
      const char c = s_[pos_];
      if (c == '"' || c == '\'') {
        skip_string();
      } else if (depth == 1 && s_.substr(pos_, 8) == "--ground") {
        ground_declaration(mode);
      } else if (c == '\\') {
        pos_ = std::min(pos_ + 2, s_.size());
      } else {
        if (c == '{') ++depth;
        if (c == '}') --depth;
        ++pos_;
      }
    }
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
  std::size_t pos_ = 0;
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
