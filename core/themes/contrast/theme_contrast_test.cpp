#include "core/themes/contrast/theme_contrast.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillory {
namespace {

ThemeColor eval(std::string_view e, const ThemeTokenMap& tokens = {}) {
  auto c = theme_color_eval(e, tokens, 0);
  EXPECT_TRUE(c.has_value()) << e;
  return c.value_or(ThemeColor{});
}

std::string eval_error(std::string_view e, const ThemeTokenMap& tokens = {}) {
  auto c = theme_color_eval(e, tokens, 0);
  return c ? std::string("ok") : std::string(c.error());
}

TEST(ThemeColor, Language) {
  const ThemeColor abc{170, 187, 204, 1};
  EXPECT_EQ(eval("#abc"), abc);
  EXPECT_EQ(eval("#aabbcc"), abc);
  EXPECT_EQ(eval(" rgb(170, 187, 204) "), abc);
  EXPECT_EQ(eval("rgba(170 187 204)"), abc);
  EXPECT_DOUBLE_EQ(eval("rgb(170 187 204 / 0.5)").alpha, 0.5);
  EXPECT_DOUBLE_EQ(eval("rgb(170 187 204 / .5)").alpha, 0.5);
  EXPECT_DOUBLE_EQ(eval("#ffffff80").alpha, 128 / 255.0);
  EXPECT_EQ(eval("var(--missing, #fff)"), (ThemeColor{255, 255, 255, 1}));
  EXPECT_EQ(eval("color-mix(in srgb, black, white)"), (ThemeColor{127.5, 127.5, 127.5, 1}));
  EXPECT_EQ(eval("color-mix(in srgb, black 30%, white 30%)"), eval("color-mix(in srgb, black, white)"));
  EXPECT_EQ(eval("color-mix(in srgb, black var(--tint), white)", {{"--tint", "25%"}}), (ThemeColor{191.25, 191.25, 191.25, 1}));
  EXPECT_EQ(eval("color-mix(in srgb, transparent, transparent)"), (ThemeColor{0, 0, 0, 0}));

  struct Case {
    std::string_view expression;
    std::string_view error;
  };
  const Case cases[] = {
      {"rgb(100%, 0, 0)", "unsupported color expression"},
      {"red", "unsupported color expression"},
      {"WHITE", "unsupported color expression"},
      {"#abcde", "unsupported color expression"},
      {"#ggg", "unsupported color expression"},
      {"rgb(1, 2)", "unsupported color expression"},
      {"rgb(256, 0, 0)", "unsupported color expression"},
      {"rgb(0, 0, 0, 2)", "unsupported color expression"},
      {"rgb(inf, 0, 0)", "unsupported color expression"},
      {"rgb(nan, 0, 0)", "unsupported color expression"},
      {"var(--missing)", "missing color token"},
      {"var(--ink)", "color variable cycle"},
      {"color-mix(in srgb, black 0%, white 0%)", "zero color-mix weights"},
      {"color-mix(in hsl, black, white)", "unsupported color expression"},
      {"color-mix(in srgb, black var(--nope), white)", "missing percentage token"},
      {"color-mix(in srgb, black var(--loop), white)", "percentage variable cycle"},
      {"color-mix(in srgb, black 101%, white)", "unsupported percentage expression"},
      {"color-mix(in srgb, black 5px%, white)", "unsupported percentage expression"},
  };
  const ThemeTokenMap tokens = {{"--ink", "var(--ink)"}, {"--loop", "var(--loop)"}};
  for (const Case& c : cases) EXPECT_EQ(eval_error(c.expression, tokens), c.error) << c.expression;

  // A chain of 16 var() steps evaluates; 17 is a cycle.
  ThemeTokenMap chain;
  for (int i = 0; i < 16; ++i) chain["--t" + std::to_string(i)] = "var(--t" + std::to_string(i + 1) + ")";
  chain["--t16"] = "#000";
  EXPECT_EQ(eval_error("var(--t1)", chain), "ok");
  EXPECT_EQ(eval_error("var(--t0)", chain), "color variable cycle");
}

TEST(ThemeColor, ContrastRatio) {
  EXPECT_DOUBLE_EQ(contrast_ratio({0, 0, 0, 1}, {255, 255, 255, 1}), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio({0, 0, 0, 0}, {0, 0, 0, 1}), 1);
  // A translucent ground is laid over white.
  EXPECT_DOUBLE_EQ(contrast_ratio({0, 0, 0, 1}, {0, 0, 0, 0}), 21);
}

// A theme whose every pair passes: black ink on white grounds.
std::string passing_tokens(std::string_view id) {
  std::string css = "[data-theme=\"" + std::string(id) + "\"]{";
  for (const char* t : {"--ground", "--surface", "--paper", "--accent-ink", "--hl-yellow", "--hl-green", "--hl-blue",
                        "--hl-pink", "--hl-orange", "--hl-purple", "--c-yellow", "--c-pink", "--c-blue", "--c-green",
                        "--c-orange", "--c-purple", "--c-teal", "--c-gray"}) {
    css += std::string(t) + ":#fff;";
  }
  for (const char* t : {"--ink", "--ink-2", "--ink-3", "--accent", "--danger", "--ok", "--warn", "--focus",
                        "--tc-red", "--tc-orange", "--tc-green", "--tc-teal", "--tc-blue", "--tc-purple"}) {
    css += std::string(t) + ":#000;";
  }
  css += "--tint:20%}";
  // Chip pair: ground on ink; passes as white on black.
  return css + "[data-theme=\"" + std::string(id) + "\"][data-mode=\"dark\"]{--paper:#fff}";
}

TEST(ThemeContrast, PairsAndMessage) {
  EXPECT_TRUE(theme_contrast_check("t", passing_tokens("t")).empty());

  const auto none = theme_contrast_check("t", "");
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(none[0].label, "--ink on --ground");
  EXPECT_EQ(none[0].reason, "missing color token");
  EXPECT_EQ(contrast_failure_message(none),
            "light mode: --ink on --ground \u2014 missing color token. Plus " + std::to_string(none.size() - 1) +
                " more contrast checks.");
  // Both modes run every pair: 15 root pairs, 2 notice pairs, 12 paper and 12
  // capture pairs, and per card variant 3 pairs plus 12.
  EXPECT_EQ(none.size(), 2u * (15 + 2 + 12 + 12 + 9 * 15));

  const auto syntax = theme_contrast_check("t", "a{");
  ASSERT_EQ(syntax.size(), 1u);
  EXPECT_EQ(contrast_failure_message(syntax), "both mode: CSS syntax \u2014 theme.css has invalid CSS syntax..");

  // The focus pair needs 3: #959595 on white is about 3.0.
  const auto focus = theme_contrast_check("t", passing_tokens("t") + "[data-theme=\"t\"]{--focus:#aaa}");
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(contrast_failure_message(focus),
            "light mode: --focus on --ground \u2014 2.32:1; needs 3.0:1. Plus 1 more contrast checks.");
  EXPECT_TRUE(theme_contrast_check("t", passing_tokens("t") + "[data-theme=\"t\"]{--focus:#949494}").empty());
}

TEST(ThemeContrast, ElementRulesAndCards) {
  const std::string base = passing_tokens("t");
  // A gradient notice background cannot be judged.
  auto notice = theme_contrast_check("t", base + "[data-theme=\"t\"] .notice{background:linear-gradient(#fff,#000)}");
  ASSERT_EQ(notice.size(), 2u);
  EXPECT_EQ(notice[0].label, "notice: text on its background");
  EXPECT_EQ(notice[0].reason, "unsupported color expression");
  // The capture box judges a picture or gradient ground on --paper.
  EXPECT_TRUE(theme_contrast_check("t", base + "[data-theme=\"t\"] .capture-inner{background:url(a.png) , linear-gradient(#000,#000)}").empty());
  // Rules written with single quotes or other spacing are the page's too.
  auto quoted = theme_contrast_check("t", base + "[data-theme='t']   .notice{color:#fff}");
  ASSERT_EQ(quoted.size(), 2u);
  EXPECT_EQ(quoted[0].label, "notice: text on its background");
  EXPECT_EQ(quoted[0].mode, "light");
  // A card that sets only --card-ink runs its ink pair and its surface pairs.
  auto card = theme_contrast_check("t", base + "[data-theme=\"t\"] .card.color-teal{--card-ink:#fff}");
  ASSERT_EQ(card.size(), 2u * 7);  // ink on bg and six highlight pairs, per mode
  EXPECT_EQ(card[0].label, "card teal: ink on bg");
  // In dark mode the dark .card value wins over the light .card.color- one.
  auto dark = theme_contrast_check(
      "t", base + "[data-theme=\"t\"] .card.color-yellow{--card-bg:#000}[data-theme=\"t\"][data-mode=\"dark\"] .card{--card-bg:#fff}");
  ASSERT_FALSE(dark.empty());
  EXPECT_TRUE(std::ranges::all_of(dark, [](const ContrastFailure& f) { return f.mode == "light"; }));
  // A ratio equal to the threshold passes.
  EXPECT_EQ(contrast_failure_message({{"light", "x", 3.12345, std::nullopt, 4.5}}), "light mode: x \u2014 3.12:1; needs 4.5:1.");
}

}  // namespace
}  // namespace quillory
