// Small builders for the theme style sheet tests.
#pragma once

#include <string>
#include <string_view>

namespace quillory::theme_css_testing {

inline std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace quillory::theme_css_testing
