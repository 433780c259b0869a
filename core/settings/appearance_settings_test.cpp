/*
 * Checks the appearance settings at two levels. A table of JSON texts goes through the pure reader
 * and is compared with whole records, then a fixture with a real store runs the getter and the
 * patch. The store tests also compare the raw text of the row, which shows what a returned record
 * cannot: that a refused change wrote nothing and that members the reader does not know are kept.
 */
#include "core/settings/appearance_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/json/json_read.h"
#include "core/store/settings_test_store.h"
#include "core/store/store.h"

namespace quillory {
namespace {

TEST(AppearanceSettingsRead, EachMemberIsTakenOnItsOwn) {
  // `expect` edits a default record into the wanted one, so an empty lambda means the text must
  // read as plain defaults.
  struct Case {
    const char* stored;
    std::function<void(AppearanceSettings&)> expect;
  };
  // Several cases pair a bad member with a good one: the mode "dim" falls back to the default
  // while "compact" beside it is still taken. A mode written as {"dark":null} reads the same as
  // "dark".
  const Case cases[] = {
      {"{}", [](auto&) {}},
      {"[]", [](auto&) {}},
      {R"({"theme":"polaroid"})", [](auto& s) { s.theme = "snapshot"; }},
      {R"({"theme":"liquidglass"})", [](auto& s) { s.theme = "glassy"; }},
      {R"({"theme":"Sticky"})", [](auto&) {}},
      {R"({"theme":"my theme"})", [](auto&) {}},
      {R"({"theme":"../etc"})", [](auto&) {}},
      {R"({"theme":"installed-nowhere"})", [](auto& s) { s.theme = "installed-nowhere"; }},
      {R"({"mode":"dim","density":"compact"})", [](auto& s) { s.density = Density::compact; }},
      {R"({"mode":{"dark":null},"motion":"no"})", [](auto& s) { s.mode = ThemeMode::dark; }},
      {R"({"themePerStack":true,"motion":false})", [](auto& s) { s.theme_per_stack = true; s.motion = false; }},
      {R"({"defaultPaper":"teal"})", [](auto& s) { s.default_paper = PaperColor::teal; }},
      {R"({"defaultPaper":"grey","theme":7})", [](auto&) {}},
      {R"({"defaultPaper":null})", [](auto&) {}},
  };
  for (const auto& c : cases) {
    auto value = json_parse_value(c.stored);
    ASSERT_TRUE(value.has_value()) << c.stored;
    AppearanceSettings want;
    c.expect(want);
    EXPECT_EQ(appearance_settings_read(*value), want) << c.stored;
  }
}

class AppearanceSettingsTest : public testing_settings::SettingsStore {
 protected:
  Result<AppearanceSettings> set_theme(const std::string& theme) {
    AppearanceSettingsPatch patch;
    patch.theme = theme;
    return appearance_settings_set(store(), patch);
  }
  // `before` is the row's raw text, or none when there is no row, and it must be the same after
  // the refusal.
  void expect_refused(const std::string& theme, const std::optional<std::string>& before) {
    auto r = set_theme(theme);
    ASSERT_FALSE(r.has_value()) << theme;
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
    EXPECT_EQ(r.error().detail(), "that theme is not installed");
    EXPECT_EQ(stored("appearance"), before) << theme;
  }
};

TEST_F(AppearanceSettingsTest, NoRowReadsAsTheDefaults) {
  auto got = appearance_settings_get(store());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->theme, "basic");
  EXPECT_EQ(got->mode, ThemeMode::system);
  EXPECT_TRUE(got->motion);
  EXPECT_EQ(got->default_paper, std::nullopt);
}

TEST_F(AppearanceSettingsTest, ThemeMustBeCoreInstalledOrAddedFromTheCatalogue) {
  auto sticky = set_theme("sticky");
  ASSERT_TRUE(sticky.has_value()) << sticky.error().display();
  EXPECT_EQ(sticky->theme, "sticky");

  // Taken after "sticky" was saved, so each refusal below has to leave that theme in place.
  const auto before = stored("appearance");
  expect_refused("comic", before);          // a catalogue theme not added yet
  expect_refused("my-theme", before);       // no folder yet
  expect_refused("../my-theme", before);    // never a path
  expect_refused("Sticky", before);

  // The number 7 in the list must not stop "comic" from being found.
  put("catalog_themes", R"(["comic","basic",7])");
  auto comic = set_theme("comic");
  ASSERT_TRUE(comic.has_value());
  EXPECT_EQ(comic->theme, "comic");

  // The same id was refused above. Creating its folder is enough to have it accepted, as the
  // folder test runs again for each patch that names a theme.
  const auto folder = store_themes_dir(store()) / "my-theme";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "theme.css") << ":root{}";
  auto mine = set_theme("my-theme");
  ASSERT_TRUE(mine.has_value()) << "installed themes need no catalogue entry";
  // The row holds one member because no patch here named another; defaults are not written out.
  EXPECT_EQ(stored("appearance"), R"({"theme":"my-theme"})");
}

TEST_F(AppearanceSettingsTest, PatchSetsOnlyNamedMembersAndClearsPaperToNull) {
  // "later" stands for a member this program does not know, and it must come through both patches
  // below unchanged.
  put("appearance", R"({"theme":"jotter","mode":"dark","later":{"x":[true]}})");
  AppearanceSettingsPatch patch;
  patch.motion = false;
  patch.default_paper = Patch<PaperColor>::set(PaperColor::teal);
  auto saved = appearance_settings_set(store(), patch);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->theme, "jotter");
  EXPECT_EQ(saved->mode, ThemeMode::dark);
  EXPECT_EQ(saved->default_paper, PaperColor::teal);
  // The JSON library keeps object keys sorted, so the expected text is in alphabetical order and
  // not in the order of the patch.
  EXPECT_EQ(stored("appearance"),
            R"({"defaultPaper":"teal","later":{"x":[true]},"mode":"dark","motion":false,"theme":"jotter"})");

  // Clearing is a change of its own, unlike leaving `default_paper` empty. The row then shows
  // null, and `motion` from the first patch stays.
  AppearanceSettingsPatch clear;
  clear.default_paper = Patch<PaperColor>::clear();
  clear.density = Density::compact;
  auto cleared = appearance_settings_set(store(), clear);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->default_paper, std::nullopt);
  EXPECT_EQ(stored("appearance"),
            R"({"defaultPaper":null,"density":"compact","later":{"x":[true]},"mode":"dark","motion":false,"theme":"jotter"})");
}

}  // namespace
}  // namespace quillory
