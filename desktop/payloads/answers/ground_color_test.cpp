// Reading a theme's ground colour text: the accepted forms and everything that
// gives no colour.
#include "desktop/payloads/answers/ground_color.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(GroundColor, ReadsTheThreeForms) {
  const GroundColor abc{170, 187, 204, 255};
  struct Row {
    std::string text;
    GroundColor color;
  };
  const Row rows[] = {
      {"#abc", abc},
      {" #AABBCC ", abc},
      {"\t#aabbcc\n", abc},
      {"\xE2\x80\x83#aAbBcC\xC2\xA0", abc},  // Unicode white space (em space, no-break space) is trimmed too
      {"#00000080", {0, 0, 0, 128}},
      {"#000", {0, 0, 0, 255}},
      {"#000000", {0, 0, 0, 255}},
      {"#f80", {255, 136, 0, 255}},
      {"#12345678", {0x12, 0x34, 0x56, 0x78}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ground_color_from_text(row.text), std::optional<GroundColor>(row.color));
  }
}

TEST(GroundColor, GivesNoColourForAnythingElse) {
  const std::string rows[] = {
      "", "   ", "#", "#a", "#ab", "#abcd", "#abcde", "#abcdeff", "#abcdef012", "aabbcc", "# aabbcc", "#aab bcc",
      "#+12345", "#aabbcg", "#\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93",  // full-width digits are not hex digits
      "rgb(1,2,3)", "##abc",
  };
  for (const auto& text : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ground_color_from_text(text), std::nullopt);
  }
}

TEST(GroundColor, ComponentsRepeatASingleDigit) {
  EXPECT_EQ(color_component_from_hex("0", 0, 1), 0);
  EXPECT_EQ(color_component_from_hex("8", 0, 1), 136);
  EXPECT_EQ(color_component_from_hex("F", 0, 1), 255);
  EXPECT_EQ(color_component_from_hex("x7fx", 1, 2), 127);
}

}  // namespace
}  // namespace quillory
