#include "core/themes/css/theme_css_budget.h"

#include <gtest/gtest.h>

#include <string>

#include "core/themes/css/theme_css_test_support.h"

namespace quillory {
namespace {

using theme_css_testing::repeat;

constexpr std::string_view kScope = "[data-theme=\"t\"]";

// One rule giving `declarations` to `n` selectors, each its own slot.
std::string rule(std::size_t n, std::string_view declarations, std::string_view tail = "",
                 std::string_view mode = "") {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += (i ? ", " : "") + std::string(kScope) + std::string(mode) + " .s" + std::to_string(i) + std::string(tail);
  }
  return out + " { " + std::string(declarations) + " }\n";
}

std::string layers(std::size_t n, std::string_view layer) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::string(layer);
  return out;
}

std::optional<std::string_view> verdict(const std::string& css) {
  auto rules = theme_css_parse_rules(css);
  EXPECT_TRUE(rules.has_value()) << css.substr(0, 120);
  return rules ? theme_css_budget_breach(*rules) : std::nullopt;
}

ThemePaintCost light_cost(const std::string& css, const ThemePictureSizes& pictures = {}) {
  auto rules = theme_css_parse_rules(css);
  EXPECT_TRUE(rules.has_value()) << css.substr(0, 120);
  return rules ? theme_css_paint_cost(*rules, pictures).light : ThemePaintCost{};
}

TEST(ThemeCssBudget, EachTotalHoldsAtItsLimitAndRefusesOneMore) {
  const std::size_t shadows = kThemeBudgetBlurredShadows;
  const auto wide_layers = static_cast<std::size_t>(kThemeBudgetWideBlurPx / 80);
  const std::string deco = "content: \"\"; position: absolute; pointer-events: none; z-index: -1;";
  const std::string small = deco + " width: 12px; height: 12px;";
  struct Case {
    std::string name;
    std::string css;
    std::optional<std::string_view> sentence;
  };
  const Case cases[] = {
      {"blurred layers at the limit", rule(shadows, "box-shadow: 0 1px 1px #000"), std::nullopt},
      {"a blurred layer more", rule(shadows + 1, "box-shadow: 0 1px 1px #000"), kThemeTooManyBlurredShadows},
      {"text shadows count with box shadows",
       rule(shadows - 1, "box-shadow: 0 1px 1px #000") + rule(1, "text-shadow: 0 0 1px #000, 1px 1px 1px red"),
       kThemeTooManyBlurredShadows},
      {"unblurred layers are free", rule(shadows + 1, "box-shadow: " + layers(8, "2px 2px 0 4px #000")), std::nullopt},
      {"wide blur at the limit, and narrow blur beside it",
       rule(wide_layers, "box-shadow: 0 0 80px #000") + rule(1, "box-shadow: 0 0 16px red"), std::nullopt},
      {"a wide blur more", rule(wide_layers, "box-shadow: 0 0 80px #000") + rule(1, "box-shadow: 0 0 17px red"),
       kThemeTooMuchWideBlur},
      {"gradients at the limit", rule(kThemeBudgetGradients, "background: linear-gradient(red, blue)"), std::nullopt},
      {"a gradient more, in a token",
       rule(kThemeBudgetGradients, "background: linear-gradient(red, blue)") +
           rule(1, "--surface: repeating-radial-gradient(red, blue)"),
       kThemeTooManyGradients},
      {"decorations at the limit", rule(kThemeBudgetDecorations, deco, "::before"), std::nullopt},
      {"a decoration more", rule(kThemeBudgetDecorations + 1, deco, "::after"), kThemeTooManyDecorations},
      // A decoration restyled for dark mode is the same decoration.
      {"a decoration per mode", rule(kThemeBudgetDecorations, deco, "::before") +
                                    rule(kThemeBudgetDecorations, "opacity: .5", "::before", "[data-mode=\"dark\"]"),
       std::nullopt},
      // Light and dark never paint together: each mode has the whole budget.
      {"a budget per mode", rule(shadows, "box-shadow: 0 1px 1px #000", "", "[data-mode=\"light\"]") +
                                rule(shadows, "box-shadow: 0 1px 1px #000", "", "[data-mode='dark']"),
       std::nullopt},
      {"both modes at once", rule(shadows, "box-shadow: 0 1px 1px #000", "", "[data-mode=\"light\"]") +
                                 rule(1, "box-shadow: 0 1px 1px #000"),
       kThemeTooManyBlurredShadows},
      // What paints one element at a time is left out; a state of the
      // window paints every card under it at once.
      {"the window under the pointer", rule(kThemeBudgetBlurredShadows / 20 + 1, "box-shadow: 0 1px 1px #000",
                                            ":hover .card"),
       kThemeTooManyBlurredShadows},
      {"under the pointer or focus",
       rule(shadows, "box-shadow: 0 1px 1px #000", ":hover") + rule(shadows, "box-shadow: 0 1px 1px #000", ":focus-within"),
       std::nullopt},
      {"first children are many", rule(shadows + 1, "box-shadow: 0 1px 1px #000", ":first-child"),
       kThemeTooManyBlurredShadows},
      {"the card being edited", rule(shadows + 1, "box-shadow: 0 1px 1px #000", ".is-editing"), std::nullopt},
      // A slot drawn for every note counts as the window's worth of them.
      {"decorations of every card", rule(kThemeBudgetDecorations / 40, small, " .card-body::before") +
                                         rule(kThemeBudgetDecorations / 40, small, " .card-body::after"),
       std::nullopt},
      {"a card decoration more", rule(kThemeBudgetDecorations / 40 + 1, small, " .card-body::before") +
                                      rule(kThemeBudgetDecorations / 40, small, " .card-body::after"),
       kThemeTooManyDecorations},
      // Of those, the large ones paint a card-sized box each; small ones
      // (a tab, a ribbon, an edge) fill the rest of the budget.
      {"large card decorations at the limit, small ones beside them",
       rule(kThemeBudgetLargeRepeatedDecorations / 20, deco + " inset: 0;", " .card::before") +
           rule(2, deco + " width: 128px; height: 12px;", " .card-foot::after"),
       std::nullopt},
      {"a large card decoration more",
       rule(kThemeBudgetLargeRepeatedDecorations / 20 + 1, deco + " inset: 0;", " .card::before"),
       kThemeTooManyLargeDecorations},
      // Each total may be spent whole, but not every one at once: two whole
      // and a little over half of a third is as far as a sheet may go.
      {"two bounds and a half", rule(shadows, "box-shadow: 0 1px 1px #000") +
                                    rule(kThemeBudgetGradients, "background: linear-gradient(red, blue)") +
                                    rule(kThemeBudgetDecorations * 55 / 100, deco, "::before"),
       std::nullopt},
      {"two bounds and two thirds", rule(shadows, "box-shadow: 0 1px 1px #000") +
                                        rule(kThemeBudgetGradients, "background: linear-gradient(red, blue)") +
                                        rule(kThemeBudgetDecorations * 65 / 100, deco, "::before"),
       kThemeTooMuchPaintAtOnce},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.sentence) << c.name;
}

// A decoration of a slot drawn for every note keeps to its slot; one drawn
// once may reach as far as the value bounds let it.
TEST(ThemeCssBudget, RepeatedDecorationsKeepToTheirSlot) {
  const std::string deco = "content: \"\"; position: absolute; pointer-events: none;";
  struct Case {
    std::string name;
    std::string css;
    std::optional<std::string_view> sentence;
  };
  const auto card = [&](std::string_view more, std::string_view selector = " .card::after") {
    return rule(1, deco + std::string(more), selector);
  };
  const Case cases[] = {
      {"just outside, as the built-ins", card("left: 0; right: 0; bottom: -4px; height: 8px;"), std::nullopt},
      {"8px outside every edge", card("inset: -8px -8px -8px -8px;"), std::nullopt},
      {"inside, far from the edge", card("left: 30px; top: 0; bottom: 0; width: 1px;"), std::nullopt},
      {"no transform", card("inset: 0; transform: none;"), std::nullopt},
      {"9px outside", card("inset: 0 -9px;"), kThemeRepeatedDecorationReach},
      {"far outside one edge", card("top: -64px;"), kThemeRepeatedDecorationReach},
      {"a large one turned", card("inset: 0; transform: rotate(3deg);"), kThemeRepeatedDecorationReach},
      {"a small ribbon turned over a corner",
       card("top: 11px; right: -34px; width: 124px; height: 18px; transform: rotate(45deg);"), std::nullopt},
      {"a small one 40px out", card("top: -40px; left: -40px; width: 128px; height: 128px;"), std::nullopt},
      {"a small one 41px out", card("top: -41px; width: 128px; height: 128px;"), kThemeRepeatedDecorationReach},
      {"a small one scaled", card("width: 12px; height: 12px; transform: rotate(45deg) scale(1.5);"),
       kThemeRepeatedDecorationReach},
      {"one side small", card("top: -34px; width: 124px; height: 50%; transform: rotate(45deg);"),
       kThemeRepeatedDecorationReach},
      {"a line turned", card("left: 0; right: 0; bottom: -3px; height: 2px; transform: rotate(-.7deg);"), std::nullopt},
      {"a band too wide to be a line", card("left: 0; right: 0; height: 9px; transform: rotate(-.7deg);"),
       kThemeRepeatedDecorationReach},
      {"moved", card("inset: 0; transform: translate(0, -100%);", " .tile::before"), kThemeRepeatedDecorationReach},
      {"a part of every card", card("inset: -64px;", " .card .card-body::before"), kThemeRepeatedDecorationReach},
      {"one of several selectors", rule(1, deco + "inset: -64px;", ".toolbar::before, [data-theme=\"t\"] .result::after"),
       kThemeRepeatedDecorationReach},
      {"a slot drawn once", rule(1, deco + "inset: -64px; transform: scale(1.5);", " .toolbar::before"), std::nullopt},
      {"the card itself, not a decoration", card("top: -64px;", " .card"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.sentence) << c.name;
}

// How many copies a selector's paint counts: a state exempts only what it
// holds to one element, and an element of the notes' bodies counts for
// several in every note unless a slot drawn once encloses it.
TEST(ThemeCssBudget, CountsWhatEveryNoteDraws) {
  const std::string scope(kScope);
  struct Case {
    std::string_view selector;
    std::size_t copies;
  };
  const Case cases[] = {
      {" .window:hover .card", 20},
      {" .window:focus-within .card .card-body", 20},
      {" .window:hover > .tile", 20},
      {" .window:hover::before", 0},
      {" .card:hover", 0},
      {" .card:hover .card-time", 0},
      {" .card:focus-within .tag", 0},
      {" .capture-inner:focus-within .chip", 1},
      {" .window li", 100},
      {" .card-body code", 100},
      {"[data-view=\"grid\"] .window pre", 100},
      {" .is-pinned li", 100},
      {" .window:hover a", 100},
      {" .card-body a:hover", 0},
      {" .tag", 20},
      {" .toolbar button", 1},
      {" .dialog pre", 1},
      {" .card .btn", 20},
  };
  for (const Case& c : cases) {
    const std::string css = scope + std::string(c.selector) + " { box-shadow: 0 1px 1px #000 }";
    EXPECT_EQ(light_cost(css).blurred_shadows, c.copies) << c.selector;
  }
}

// A text shadow is inherited by all the text under what it styles: given to
// the window it is drawn under every note's text, so each blurred layer
// counts as on a slot drawn for every note, and again for the runs of text.
TEST(ThemeCssBudget, CountsTextShadowsByTheTextTheyReach) {
  const std::string scope(kScope);
  struct Case {
    std::string_view selector;
    std::size_t layers;
    std::size_t runs;
  };
  const Case cases[] = {
      {" .window", 20, 100},
      {"", 20, 100},
      {" .card-body", 20, 100},
      {" .dayhead", 20, 20},
      {" .card .card-time", 20, 100},
      {" .window li", 100, 100},
      {" .wordmark", 1, 1},
      {" .dialog h2", 1, 1},
      {" .capture-field", 1, 1},
      {" .card-body:hover", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string css = scope + std::string(c.selector) + " { text-shadow: 0 0 1px #000, 2px 2px 0 red }";
    const ThemePaintCost cost = light_cost(css);
    EXPECT_EQ(cost.blurred_shadows, c.layers) << c.selector;
    EXPECT_EQ(cost.blurred_text_runs, c.runs) << c.selector;
  }
  // A glow on the cards' text and the day heads fits; the window's text
  // under three blurred layers, or the tags under a glow as well, does not.
  const std::string glow = " { text-shadow: 0 0 1px #0003 }\n";
  EXPECT_EQ(verdict(scope + " .card-body, " + scope + " .dayhead, " + scope + " .capture-field" + glow), std::nullopt);
  EXPECT_EQ(verdict(scope + " .card-body, " + scope + " .dayhead, " + scope + " .tag" + glow),
            kThemeTooMuchBlurredText);
  EXPECT_EQ(verdict(scope + " .window { text-shadow: 0 0 8px red, 1px 1px 2px red, 0 0 1px red }"),
            kThemeTooMuchBlurredText);
}

// Every picture layer counts as a gradient does, and the package's own add
// their pixels, each drawn by every copy of its slot.
TEST(ThemeCssBudget, CountsPictureLayersAndPixels) {
  const std::string scope(kScope);
  const ThemePictureSizes sizes = {
      {"images/a.png", 100 * 100}, {"images/big.png", 4096 * 4096}, {"images/c.png", 915 * 915},
      {"images/d.png", 916 * 916}};
  struct Case {
    std::string css;
    std::size_t pictures;
    double pixels;
    std::size_t gradients;
  };
  const Case cases[] = {
      {scope + " .card { background: url(images/a.png), url(\"images/a.png\") }", 40, 400'000, 0},
      {scope + " .window::before { background-image: url(images/big.png) }", 1, 4096.0 * 4096.0, 0},
      {scope + " .toolbar { --surface: url(images/a.png) }", 1, 10'000, 0},
      {scope + " .tile { background: linear-gradient(red, blue), url(images/none.png) }", 20, 0, 20},
      {scope + " .window:hover .card { background: url(images/a.png) }", 20, 200'000, 0},
  };
  for (const Case& c : cases) {
    const ThemePaintCost cost = light_cost(c.css, sizes);
    EXPECT_EQ(cost.pictures, c.pictures) << c.css;
    EXPECT_EQ(cost.picture_pixels, c.pixels) << c.css;
    EXPECT_EQ(cost.gradients, c.gradients) << c.css;
  }
  const auto breach = [&](const std::string& css) {
    auto rules = theme_css_parse_rules(css);
    EXPECT_TRUE(rules.has_value()) << css.substr(0, 120);
    return rules ? theme_css_budget_breach(*rules, sizes) : std::nullopt;
  };
  EXPECT_EQ(breach(rule(kThemeBudgetPictures, "background: url(images/a.png)")), std::nullopt);
  EXPECT_EQ(breach(rule(kThemeBudgetPictures + 1, "background: url(images/a.png)")), kThemeTooManyPictures);
  EXPECT_EQ(breach(scope + " .window::before { background-image: url(images/big.png) }"), std::nullopt);
  EXPECT_EQ(breach(scope + " .window::before { background-image: url(images/big.png) }" + scope +
                   " .toolbar { background: url(images/a.png) }"),
            kThemeTooManyPicturePixels);
  EXPECT_EQ(breach(scope + " .card { background: url(images/c.png) }"), std::nullopt);
  EXPECT_EQ(breach(scope + " .card { background: url(images/d.png) }"), kThemeTooManyPicturePixels);
}

TEST(ThemeCssBudget, ReadsEachLayerAndToken) {
  const std::string scope(kScope);
  struct Case {
    std::string css;
    std::size_t shadows;
    double wide_blur;
    std::size_t gradients;
  };
  const Case cases[] = {
      {rule(3, "box-shadow: 0 1px 2px #000, inset 0 0 0 1px var(--line), 1px 1px 20px 2px rgb(0 0 0 / 50%)"), 6, 60, 0},
      {rule(1, "background-image: linear-gradient(red, blue), radial-gradient(red, blue), url(images/a.png)"), 0, 0, 2},
      // Each card, tag or result of the window draws its own copy.
      {scope + " .card .tag, " + scope + " .result::after { box-shadow: 0 0 20px red; background: conic-gradient(red, blue) }",
       40, 800, 40},
      // A shadow token the rules never give weighs as much as a token may hold.
      {rule(2, "box-shadow: var(--shadow-card), 0 0 3px red"), 10, 640, 0},
      // Every card draws the card token (the heaviest it is given), once
      // with its own shadow, again from any other slot; the pop token is
      // drawn by one pop-up.
      {scope + " { --shadow-card: 0 0 20px red, 0 1px 2px red; --shadow-pop: 0 0 30px red }\n" + scope +
           " .dialog { --shadow-card: 0 0 2px red }\n" + scope + " .card { box-shadow: var(--shadow-card) }\n",
       41, 430, 0},
      {scope + " { --shadow-card: 0 0 20px red }\n" + scope + " .card-body { box-shadow: var(--shadow-card) }\n" + scope +
           " .window { box-shadow: var(--shadow-card), var(--shadow-pop) }\n",
       45, 820 + 320, 0},
      // A card's decoration drawing the card token is one more copy.
      {scope + " { --shadow-card: 0 0 20px red }\n" + scope + " .card::before { box-shadow: var(--shadow-card) }\n", 40,
       800, 0},
  };
  for (const Case& c : cases) {
    const ThemePaintCost cost = light_cost(c.css);
    EXPECT_EQ(cost.blurred_shadows, c.shadows) << c.css;
    EXPECT_EQ(cost.wide_blur_px, c.wide_blur) << c.css;
    EXPECT_EQ(cost.gradients, c.gradients) << c.css;
  }
  EXPECT_EQ(light_cost("@font-face { font-family: t-a; src: url(fonts/a.woff2); }"), ThemePaintCost{});
  EXPECT_EQ(light_cost(repeat(rule(1, "color: red"), 4)), ThemePaintCost{});
}

}  // namespace
}  // namespace quillory
