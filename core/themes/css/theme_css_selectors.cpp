// Selector list splits, the scope test and selector normalisation.
#include "core/themes/css/theme_css_selectors.h"

#include "core/text/unicode.h"
#include "core/themes/css/theme_text.h"

namespace quillory {

// The pieces are views into text, which must outlive them. In "a, [x='1,2'], :is(b, c) , " only
// three commas count, and the blank tail after the last is left out, giving three pieces.
std::vector<std::string_view> theme_css_split_selectors(std::string_view text) {
  std::vector<std::string_view> pieces;
  char quote = 0;
  std::size_t depth = 0;
  std::size_t start = 0;
  auto push = [&](std::size_t stop) {
    const std::string_view piece = text.substr(start, stop - start);
    if (!text_trim_white_space(piece).empty()) pieces.push_back(piece);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      // Held at 0 so that a stray closer does not hide later commas: ") a, b" still splits in two.
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      push(i);
      start = i + 1;
    }
  }
  push(text.size());
  return pieces;
}

bool theme_selector_is_scoped(std::string_view selector, std::string_view theme_id) {
  const std::string_view trimmed = text_trim_white_space(selector);
  // The trimmed view lies inside selector, so the pointer difference is the length of the leading
  // white space. Text after the selector stays, because the character behind the prefix is tested
  // below.
  selector = trimmed.empty() ? trimmed : selector.substr(static_cast<std::size_t>(trimmed.data() - selector.data()));
  for (const char quote : {'"', '\''}) {
    std::string prefix = "[data-theme=";
    // The closing quote must follow the id at once, so the id "night" does not match
    // "[data-theme='night-2']".
    prefix += quote;
    prefix += theme_id;
    prefix += quote;
    prefix += ']';
    if (!selector.starts_with(prefix)) continue;
    if (selector.size() == prefix.size()) return true;
    const char next = selector[prefix.size()];
    const bool name_char = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                           (next >= '0' && next <= '9') || next == '-';
    return !name_char;
  }
  return false;
}

std::vector<std::string> css_split_top_level(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  char quote = 0;
  bool escaped = false;
  long depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested ahead of the quotes, so an escaped quote neither opens nor closes a string, and an
    // escaped separator does not split.
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      // The depth is signed and may go negative. In ") a, b" it is -1 at the comma, so the text
      // stays one piece, unlike in theme_css_split_selectors.
      --depth;
    } else if (c == separator && depth == 0) {
      pieces.emplace_back(text_trim_white_space(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // Added even when blank, so "" gives one empty piece and "a," gives "a" and "".
  pieces.emplace_back(text_trim_white_space(text.substr(start)));
  return pieces;
}

// Makes selectors that differ only in spacing or quote style compare equal as plain strings. The
// words are views into piece, so the new text is built apart and moved in last.
std::vector<std::string> theme_selector_normalise(std::vector<std::string> pieces) {
  for (std::string& piece : pieces) {
    std::string joined;
    for (const std::string_view word : text_words(piece)) {
      if (!joined.empty()) joined += ' ';
      joined += word;
    }
    for (char& c : joined) {
      if (c == '\'') c = '"';
    }
    piece = std::move(joined);
  }
  return pieces;
}

// Gives one entry per rule in the same order; the nested flag is not carried over.
std::vector<CssSelectorRule> theme_rules_prepare_selectors(std::vector<ThemeCssRule> rules) {
  std::vector<CssSelectorRule> out;
  out.reserve(rules.size());
  for (ThemeCssRule& rule : rules) {
    out.push_back({theme_selector_normalise(css_split_top_level(rule.prelude, ',')), std::move(rule.declarations)});
  }
  return out;
}

void css_declarations_join(std::string& out, std::vector<ThemeCssDeclaration> declarations) {
  for (const ThemeCssDeclaration& d : declarations) {
    out += d.name;
    out += ':';
    out += d.value;
    out += ';';
  }
}

}  // namespace quillory
