/*
 * Checks the id rule on plain strings and the catalogue read on a test settings store, where raw
 * JSON is put under the key and the surviving ids are compared.
 */
#include "core/themes/theme_ids.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

TEST(ThemeIds, IdRule) {
  struct Case {
    std::string id;
    bool valid;
  };
  // The lengths 40 and 41 sit on either side of the limit. The last id is accented letters in
  // UTF-8, whose bytes all lie outside a-z.
  const Case cases[] = {
      {"a", true},          {"basic", true},       {"my-theme-2", true},  {std::string(40, 'a'), true},
      {"", false},          {std::string(41, 'a'), false},               {"2fast", false},
      {"-x", false},        {"x-", false},         {"My", false},         {"a b", false},
      {"a_b", false},       {"a/b", false},        {"a.b", false},        {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(theme_id_is_valid(c.id), c.valid) << c.id;
}

class ThemeCatalogTest : public testing_settings::SettingsStore {
 protected:
  std::vector<std::string> installed() {
    auto r = store_read(store(), [](Connection& c) { return theme_catalog_installed(c); });
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::vector<std::string>{};
  }
};

TEST_F(ThemeCatalogTest, KeepsOnlyAddedCatalogueThemesInStoredOrder) {
  EXPECT_TRUE(installed().empty());
  put("catalog_themes", R"({"comic":true})");
  EXPECT_TRUE(installed().empty());
  // orbit stays ahead of comic although the built-in list has them the other way round, so stored
  // order is what counts here.
  put("catalog_themes", R"(["orbit","basic","unknown",3,"comic","sticky","Comic"])");
  EXPECT_EQ(installed(), (std::vector<std::string>{"orbit", "comic"}));
}

}  // namespace
}  // namespace quillory
