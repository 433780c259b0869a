#include "core/themes/ids/theme_ids.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(ThemeIds, IdRule) {
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {
      {"a", true},          {"basic", true},       {"my-theme-2", true},  {std::string(40, 'a'), true},
      {"", false},          {std::string(41, 'a'), false},               {"2fast", false},
      {"-x", false},        {"x-", false},         {"My", false},         {"a b", false},
      {"a_b", false},       {"a/b", false},        {"a.b", false},        {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(theme_id_is_valid(c.id), c.valid) << c.id;
}

}  // namespace
}  // namespace quillory
