/*
 * Runs the catalogue operations against a test settings store and compares both what they answer
 * and the exact JSON text they leave behind. The fixture's helpers unwrap each result, recording a
 * failure and giving an empty list if the database call failed. Raw values are put straight into
 * the settings table to show how reading copes with malformed content. The package test needs no
 * store and works on built-in packages alone.
 */
#include "core/themes/theme_catalog.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"
#include "core/themes/builtin/builtin_themes.h"

namespace quillory {
namespace {

using Ids = std::vector<std::string>;

class ThemeCatalogTest : public testing_settings::SettingsStore {
 protected:
  Ids added() {
    auto r = store_read(store(), [](Connection& c) { return theme_catalog_added(c); });
    EXPECT_TRUE(r.has_value());
    return r ? *r : Ids{};
  }
  Ids add(const Ids& ids) {
    auto r = theme_catalog_add(store(), ids);
    EXPECT_TRUE(r.has_value());
    return r ? *r : Ids{};
  }
  // The theme is set with plain SQL after the stack is added, so any text can be worn, including
  // retired and unknown ids.
  void wear(const std::string& stack, const std::string& theme, bool archived = false) {
    add_stack(stack, archived);
    exec("UPDATE stacks SET theme = ?1 WHERE id = ?2", {theme, stack});
  }
};

TEST_F(ThemeCatalogTest, ReadsOnlyAddedCatalogueThemesInBuiltInOrder) {
  EXPECT_TRUE(added().empty());
  put("catalog_themes", R"({"comic":true})");
  EXPECT_TRUE(added().empty());
  put("catalog_themes", "not json");
  EXPECT_TRUE(added().empty());
  // Only two entries survive: the second orbit is a repeat, basic is core, 5 is no string and
  // "Comic" has a capital. A stored "polaroid" is dropped, not read as snapshot.
  put("catalog_themes", R"(["orbit","zine","orbit","basic",5,"polaroid","Comic"])");
  EXPECT_EQ(added(), (Ids{"zine", "orbit"}));
  EXPECT_EQ(add({"frosted"}), Ids{"frosted"});
  // The new id is appended to the cleaned list, not merged into built-in order; sorting happens on
  // reading.
  EXPECT_EQ(stored("catalog_themes"), R"(["zine","orbit","frosted"])");
}

TEST_F(ThemeCatalogTest, AddMapsRetiredIdsAndSkipsWhatIsNotNew) {
  EXPECT_EQ(add({"polaroid"}), Ids{"snapshot"});
  EXPECT_EQ(add({"snapshot"}), Ids{});
  EXPECT_EQ(add({"basic", "frosted-copy", ""}), Ids{});
  EXPECT_EQ(add({"zine", "zine", "arcade"}), (Ids{"zine", "arcade"}));
  EXPECT_EQ(stored("catalog_themes"), R"(["snapshot","zine","arcade"])");
}

TEST_F(ThemeCatalogTest, RemoveComparesExactly) {
  add({"snapshot", "zine"});
  EXPECT_FALSE(*theme_catalog_remove(store(), "polaroid"));
  EXPECT_TRUE(*theme_catalog_remove(store(), "snapshot"));
  EXPECT_FALSE(*theme_catalog_remove(store(), "snapshot"));
  EXPECT_EQ(stored("catalog_themes"), R"(["zine"])");
}

TEST_F(ThemeCatalogTest, WornThemesAreAddedOncePerDatabase) {
  put("appearance", R"({"theme":"terminal"})");
  wear("s1", "orbit", true);
  wear("s2", "liquidglass");
  wear("s3", "mine");
  // The order is that of the ids as worn, where "liquidglass" sorts before "orbit". "mine" is no
  // built-in and is left out.
  EXPECT_EQ(*theme_catalog_add_worn(store()), (Ids{"glassy", "orbit", "terminal"}));
  EXPECT_EQ(stored("catalog_themes_worn"), "true");
  wear("s4", "zine");
  EXPECT_EQ(*theme_catalog_add_worn(store()), Ids{});
  // zine is missing because s4 began to wear it after the marker was set.
  EXPECT_EQ(added(), (Ids{"terminal", "glassy", "orbit"}));
}

TEST(ThemeCatalog, PackagesThatAreUnchangedCatalogueCopies) {
  auto glassy = builtin_theme_package("glassy");
  ASSERT_TRUE(glassy);
  EXPECT_EQ(catalog_theme_of_package(*glassy), "glassy");
  // One extra rule, even one scoped to the theme itself, ends the match with the built-in sheet.
  glassy->css += "\n[data-theme=\"glassy\"] .toolbar{border:1px solid #000}";
  EXPECT_EQ(catalog_theme_of_package(*glassy), std::nullopt);
  EXPECT_EQ(catalog_theme_of_package(*builtin_theme_package("basic")), std::nullopt);
  EXPECT_EQ(theme_catalog_display_name("legalpad"), "Legal pad");
}

}  // namespace
}  // namespace quillory
