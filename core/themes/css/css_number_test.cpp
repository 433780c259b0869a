/*
 * Runs the number reader over a table of spellings, where an empty expected value means the whole
 * text must be refused.
 */
#include "core/themes/css/css_number.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(CssNumber, GrammarTable) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // "1e999" follows the grammar but overflows a double, so it reads as nothing too.
  const Case cases[] = {
      {"1", 1},       {"-2.5", -2.5}, {"+3", 3},   {".5", 0.5},  {"-.5", -0.5}, {"1e2", 100}, {"1E+2", 100},
      {"25e-1", 2.5}, {"0", 0},       {"007", 7},  {"1.", {}},   {".", {}},     {"", {}},     {"+", {}},
      {"inf", {}},    {"nan", {}},    {"INF", {}}, {"1e", {}},   {"1e+", {}},   {" 1", {}},   {"1 ", {}},
      {"0x10", {}},   {"1px", {}},    {"1%", {}},  {"--1", {}},  {"1e999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(css_number_read(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace quillory
