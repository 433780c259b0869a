/*
 * Runs font_family_list_valid over a table of accepted and refused lists. Quotes exempt nothing:
 * url(, expression(, a comment opener and a backslash are refused inside them too.
 */
#include "core/body/attribute_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

TEST(FontFamilyList, AcceptsOnlyPlainFamilyNames) {
  struct Case {
    std::string text;
    bool valid;
  };
  // "Inter," fails for the empty item after its comma, and "'a' b" for the text after the closing
  // quote.
  const Case cases[] = {
      {"Inter", true},
      {"  Source Serif 4 , serif ", true},
      {"'Fira Code', \"JetBrains Mono\", monospace", true},
      {"Noto Sans-CJK", true},
      {"\xe6\x98\x8e\xe6\x9c\x9d, \xd9\xa3", true},  // CJK letters, an Arabic-Indic digit
      {"", false},
      {"   ", false},
      {"Inter,", false},
      {",Inter", false},
      {"Inter,,serif", false},
      {"''", false},
      {"'Fira\"Code'", false},
      {"'Fira Code\"", false},
      {"Fira_Code", false},
      {"Inter; color: red", false},
      {"Inter}body{", false},
      {"'a' b", false},
      {"'url(x)'", false},
      {"'URL(x)'", false},
      {"'Expression(alert)'", false},
      {"'a/*b'", false},
      {"'a\\62 '", false},
      {"Inter\xff", false},
  };
  // EXPECT lets the remaining rows run after one fails.
  for (const auto& c : cases) EXPECT_EQ(font_family_list_valid(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace quillory
