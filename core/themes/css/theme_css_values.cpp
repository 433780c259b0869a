// The value reader over one tokenisation of the value.
#include "core/themes/css/theme_css_values.h"

#include <algorithm>
#include <array>

#include "core/themes/css/css_tokenizer.h"
#include "core/themes/css/css_url_function.h"

namespace quillory {
namespace {

// The value itself is level 0, so 16 nested blocks pass and the 17th is refused.
constexpr int kValueLevelLimit = 16;

// Functions that fetch or name things outside the value itself.
constexpr std::array<std::string_view, 9> kRefusedFunctions = {
    "src", "env", "attr", "image", "paint", "local", "element", "image-set", "-webkit-image-set"};

// Changes ASCII letters only, 32 being the distance from "A" to "a". Bytes of multi-byte
// characters stay as they are.
std::string lower_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Collects references in source order. On false, refs may hold those found before the refusal, so
// the caller must discard it.
bool read_value(const std::vector<CssToken>& tokens, std::size_t i,
                std::size_t end, int level, std::vector<std::string>& refs) {
  if (level > kValueLevelLimit) return false;
  while (i < end) {
    const CssToken& t = tokens[i];
    if (t.is_space_or_comment()) {
      ++i;
      continue;
    }
    switch (t.kind) {
      // An unquoted url(...) is a single token that already carries its address. The quoted form
      // arrives as a function and is handled further down.
      case CssTokenKind::url:
        refs.push_back(t.value);
        ++i;
        continue;
      case CssTokenKind::at_keyword:
      case CssTokenKind::semicolon:
      case CssTokenKind::open_curly:
      case CssTokenKind::bad_url:
      case CssTokenKind::bad_string:
      case CssTokenKind::close_paren:
      case CssTokenKind::close_square:
      case CssTokenKind::close_curly:
        return false;
      default:
        break;
    }
    if (!t.opens_block()) {
      ++i;
      continue;
    }
    // A block without a closer in the range ends with the range and is still read.
    const std::size_t close = std::min(tokens[i].block_end, end);
    if (css_function_is_url(t)) {
      // A url function's contents are read here and not by recursion, so "url('a' 'b')" is refused
      // as a whole.
      auto inner = css_url_function_string(tokens, i + 1, close);
      if (!inner) return false;
      refs.push_back(std::move(*inner));
    } else if (t.kind == CssTokenKind::function &&
               std::ranges::find(kRefusedFunctions, lower_copy(t.value)) != kRefusedFunctions.end()) {
      // Recursion brings nested functions to this same test: in "calc(src(x))", calc is entered
      // and src is then refused at level 1.
      return false;
    } else if (!read_value(tokens, i + 1, close, level + 1, refs)) {
      return false;
    }
    i = close >= end ? end : close + 1;
  }
  return true;
}

}  // namespace

Result<std::vector<std::string>> theme_css_value_assets(std::string_view value) {
  const std::vector<CssToken> tokens = css_tokenize(value);
  std::vector<std::string> refs;
  // A value that names no assets succeeds with an empty list; only a refused construct gives the
  // error.
  if (!read_value(tokens, 0, tokens.size(), 0, refs)) {
    return fail(CoreError::invalid_input(std::string(kThemeCssValueError)));
  }
  return refs;
}

}  // namespace quillory
