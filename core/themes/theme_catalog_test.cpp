#include "core/themes/theme_catalog.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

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
  put("catalog_themes", R"(["orbit","basic","unknown",3,"comic","sticky","Comic"])");
  EXPECT_EQ(installed(), (std::vector<std::string>{"orbit", "comic"}));
}

}  // namespace
}  // namespace quillory
