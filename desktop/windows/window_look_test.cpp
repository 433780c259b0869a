/*
 * Checks the builders of the window looks as plain functions: no window or display is needed, and
 * the system's dark setting is passed in as a bool. The tests go from the parts to the whole,
 * first the script text and the colour parsing, then the choice of background, then the finished
 * looks. Expected values are written out in full, so a change to a built-in colour, a title or the
 * script's text has to be made here too.
 */
#include "desktop/windows/window_look.h"

#include <gtest/gtest.h>

namespace quillory::desktop {
namespace {

TEST(MainWindow, AppearanceScriptHandsTheFirstPaintToThePage) {
  // Even with no appearance the global is defined, with null fields, so a page reading them does
  // not fail on an undefined object.
  EXPECT_EQ(appearance_init_script(std::nullopt),
            "Object.defineProperty(window,'__QUILLORY_APPEARANCE__',{value:Object.freeze({mode:null,theme:null})});");
  FirstPaintAppearance a;
  a.theme_id = "my-theme";
  a.mode = FirstPaintAppearance::Mode::dark;
  // The quotes and the line break must come out escaped, since raw ones would end or break the
  // JavaScript string literal.
  a.token_css = ":root{--ink:\"x\"}\n</script>";
  EXPECT_EQ(appearance_init_script(a),
            "Object.defineProperty(window,'__QUILLORY_APPEARANCE__',{value:Object.freeze({mode:\"dark\",theme:"
            "\"my-theme\",tokenCss:\":root{--ink:\\\"x\\\"}\\n</script>\"})});");
}

TEST(MainWindow, BackgroundTextForms) {
  // Short digits are doubled and a missing alpha becomes ff, so "#abc" gives aa bb cc ff, while
  // eight digits bring their own alpha. Four digits are refused.
  const struct {
    const char* text;
    std::optional<std::uint32_t> rgba;
  } cases[] = {
      {"#abc", 0xaabbccff},     {"  #112233 ", 0x112233ff}, {"#11223344", 0x11223344}, {"#AbCdEf", 0xabcdefff},
      {"\xE2\x80\x83#112233\xC2\xA0", 0x112233ff},  // em space, no-break space
      {"#1234", std::nullopt},  {"112233", std::nullopt},   {"#12345g", std::nullopt}, {"#", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(background_text_rgba(c.text), c.rgba) << c.text;
}

TEST(MainWindow, BackgroundFollowsModeThenThemeTable) {
  EXPECT_EQ(window_background_rgba(std::nullopt, false), 0xf3f3f5ffu);
  EXPECT_EQ(window_background_rgba(std::nullopt, true), 0x141519ffu);

  FirstPaintAppearance a;
  a.theme_id = "terminal";
  a.mode = FirstPaintAppearance::Mode::light;
  EXPECT_EQ(window_background_rgba(a, true), 0xe3e9e1ffu) << "light mode wins over a dark system";
  a.mode = FirstPaintAppearance::Mode::system;
  EXPECT_EQ(window_background_rgba(a, true), 0x050806ffu);
  a.dark_background = "#010203";
  EXPECT_EQ(window_background_rgba(a, true), 0x010203ffu) << "the theme's own text comes first";
  // Five digits match no accepted form.
  a.dark_background = "#01020";
  EXPECT_EQ(window_background_rgba(a, true), 0x050806ffu) << "a refused text falls back to the table";
  a.theme_id = "installed-theme";
  // The mode is still system, so false now picks the light side, which has no text of its own.
  EXPECT_EQ(window_background_rgba(a, false), 0xf3f3f5ffu) << "unknown themes take the basic row";
}

TEST(MainWindow, AnInstalledThemesGroundsFillTheWindow) {
  // The ground holds the light colour first, then the dark one. Both checks pass a system setting
  // opposite to the mode, so following the system by mistake would fail.
  FirstPaint paint{"ocean", ":root{}", ThemeMode::dark, ThemeGround{"#123456", "#0a0b0c"}};
  EXPECT_EQ(window_background_rgba(first_paint_appearance(paint), false), 0x0a0b0cffu);
  paint.mode = ThemeMode::light;
  EXPECT_EQ(window_background_rgba(first_paint_appearance(paint), true), 0x123456ffu);
}

TEST(MainWindow, LookIsTheFramelessMainPage) {
  const auto settings = main_window_look(std::nullopt, false);
  EXPECT_EQ(settings.label, "main");
  EXPECT_EQ(settings.page_path, "index.html");
  EXPECT_EQ(settings.title, "Quillory");
  EXPECT_EQ(std::make_pair(settings.width, settings.height), std::make_pair(1180, 760));
  EXPECT_EQ(settings.min_size, std::make_pair(900, 600));
  ASSERT_EQ(settings.init_scripts.size(), 1u);
  EXPECT_EQ(settings.background_rgba, 0xf3f3f5ffu);
}

TEST(PopWindow, LookIsTheSmallUndecoratedPopPage) {
  const auto pop = pop_window_look(std::nullopt, true);
  EXPECT_EQ(pop.label, "pop");
  EXPECT_EQ(pop.page_path, "index.html?w=pop");
  EXPECT_EQ(pop.title, "Pop a note");
  EXPECT_EQ(std::make_pair(pop.width, pop.height), std::make_pair(560, 300));
  EXPECT_FALSE(pop.resizable);
  EXPECT_FALSE(pop.decorated);
  EXPECT_TRUE(pop.keep_above);
  EXPECT_TRUE(pop.skip_taskbar);
  EXPECT_EQ(pop.background_rgba, 0x141519ffu);
}

}  // namespace
}  // namespace quillory::desktop
