// Reads style sheets from standard input, each framed as its byte length on
// a line of its own followed by the bytes, and prints for each one line: "pass"
// when the legacy theme check accepts it for the theme id "night", "fail"
// otherwise.
#include <iostream>
#include <string>

#include "core/themes/legacy/legacy_theme_css.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::string css(std::stoul(line), '\0');
    std::cin.read(css.data(), static_cast<std::streamsize>(css.size()));
    std::cout << (quillory::legacy_theme_css_check(css, "night") ? "pass" : "fail") << '\n';
  }
  return 0;
}
