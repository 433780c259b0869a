// Hostile style sheets and manifests against the whole package validation:
// each is refused by a size cap or by a bounded rule before the checks walk
// more than the capped sizes, or passes in linear work. The speed itself is
// bench/theme_bench.cpp's figure; these cases hold the verdicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/contract/theme_contract_sets.h"
#include "core/themes/css/theme_css_bounds.h"
#include "core/themes/css/theme_css_budget.h"
#include "core/themes/css/theme_css_rename.h"
#include "core/themes/css/theme_css_rules.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/package/theme_fixtures_test_support.h"
#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/validate/theme_package_validate.h"

namespace quillory {
namespace {

// Names the same id as the package verdict() builds, which the sheet's scope has to match. It is
// 20 bytes long, the starting point for the sizes selector() works out.
constexpr std::string_view kScope = "[data-theme=\"night\"]";
// These texts are compared whole with the error's detail, so rewording a message in the validator
// means changing it here as well.
constexpr std::string_view kTooLong = "A theme selector may be at most 256 characters long.";
constexpr std::string_view kTooDeep = "A theme selector may chain at most 8 compound selectors.";
constexpr std::string_view kSyntax = "theme.css has invalid or unsupported CSS syntax.";

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The scope and `compounds` compounds, each `.card`, the last one given
// more classes until the selector is `bytes` long.
std::string selector(std::size_t compounds, std::size_t bytes = 0) {
  // Each " .card" adds 6 bytes to the 20 of the scope, so one compound starts at 26 bytes and
  // seven at 62.
  std::string s(kScope);
  for (std::size_t i = 0; i < compounds; ++i) s += " .card";
  // A size no larger than the starting length, the default 0 included, leaves the compounds as
  // they are.
  if (s.size() >= bytes) return s;
  while (bytes - s.size() > 9) s += ".is-on";
  // The loop stops with 4 to 9 bytes to fill, and the entry at index n - 4 is exactly n bytes
  // long. For selector(1, 256), 230 bytes are missing: 37 times ".is-on" takes 222, and ".tab.dot"
  // fills the last 8. A requested size must therefore be at least 4 bytes above the starting
  // length, because no entry fills 1 to 3.
  constexpr std::string_view kFill[] = {".tab", ".card", ".is-on", ".is-new", ".tab.dot", ".tab.card"};
  return s + std::string(kFill[bytes - s.size() - 4]);
}

// Nothing is put between the scope and the rest, so the caller's text must begin with its own
// space or combinator.
std::string scoped(std::string_view rest) { return std::string(kScope) + std::string(rest); }

// Answers an empty string when the package passes, which is why passing cases expect "". The
// change runs after the sheet is set and before validation, so it can alter tokens and assets of
// an otherwise passing package.
std::string verdict(const std::string& css, const std::function<void(ThemePackage&)>& change = {}) {
  ThemePackage p = theme_fixtures::passing_package("night");
  p.css = css;
  if (change) change(p);
  auto r = theme_package_validate(p);
  return r ? std::string() : r.error().detail();
}

TEST(ThemePackageHostile, SelectorSizesAreCapped) {
  struct Case {
    std::string name;
    std::string css;
    std::string_view message;
  };
  // A declaration that is accepted on .card, so the verdict of each case depends on its selector
  // alone.
  const std::string border = "{border:1px solid #000}";
  // The long sheets stay below 256 KiB (262,144 bytes), or the sheet cap would answer in place of
  // the selector cap: 43,000 times " .card" is 258,000 bytes. The scope counts as a compound, so
  // with 7 more the chain is at its limit of 8, and with 8 more it is past it. That last selector
  // is only 68 bytes long, so length plays no part. In a list, one selector that is too long is
  // enough.
  const Case cases[] = {
      // 43,000 descendant classes: a quarter of a megabyte in one selector.
      {"43,000 descendant classes", scoped(repeat(" .card", 43000)) + border, kTooLong},
      {"43,000 classes in one compound", scoped(" " + repeat(".card", 43000)) + border, kTooLong},
      {"30,000 child steps", scoped(repeat(" > .card", 30000)) + border, kTooLong},
      {"a selector of 256 bytes", selector(1, 256) + border, ""},
      {"a selector of 257 bytes", selector(1, 257) + border, kTooLong},
      {"the scope and 7 compounds", selector(7) + border, ""},
      {"the scope and 8 compounds", selector(8) + border, kTooDeep},
      {"8 compounds joined by >", scoped(repeat(">.card", 8)) + border, kTooDeep},
      // The caps come before the other selector rules, so nothing walks the whole text.
      {"an unscoped selector past the cap", repeat(".card ", 50) + border, kTooLong},
      {"the cap in a list", selector(1) + ", " + selector(1, 300) + border, kTooLong},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.message) << c.name;
}

TEST(ThemePackageHostile, LargeSheetsWithinTheCapsStillGetTheirVerdict) {
  struct Case {
    std::string name;
    std::string css;
    std::string_view message;
  };
  // A selector list as long as the sheet allows, with as many paint
  // declarations: each meets every selector.
  std::string paint_list = selector(1);
  while (paint_list.size() < 120000) paint_list += ", " + selector(1);
  // The list ends at 120,006 bytes with 4,286 selectors, and the 8,000 declarations of 15 bytes
  // add 120,000, so the sheet stays under the size cap. Pairing every declaration with every
  // selector would come to about 34 million checks.
  const std::string paint_rule = paint_list + "{" + repeat("--card-bg:#fff;", 8000) + "}";
  // The same with one selector that is no paint slot, last.
  const std::string paint_rule_broken = paint_list + ", " + selector(2) + "{" + repeat("--card-bg:#fff;", 8000) + "}";
  // An accepted decoration rule to put inside the nested @media blocks, so that only the depth of
  // nesting separates the 16 case from the 17 case.
  const std::string decoration =
      "[data-theme=\"night\"] .window::before{pointer-events:none;position:absolute;z-index:0}";
  // Depth is refused as a syntax error and size by its own message, so the deep cases are kept
  // under the size cap: 19,000 times "@media print{" is 247,000 bytes. The 900 long rules take 273
  // bytes each, 245,700 in all, and pass. The last case repeats a 36-byte rule 12,000 times to
  // reach 432,000 bytes, past the cap whatever its rules say.
  const Case cases[] = {
      {"a long paint list", paint_rule, ""},
      {"a long paint list with one descendant",
       paint_rule_broken,
       "Paint overrides must use a contrast-checked slot without light, view, state or descendant qualifiers."},
      {"long selectors, many rules", repeat(selector(7, 250) + "{border:1px solid #000}", 900), ""},
      {"16 nested @media", repeat("@media print{", 16) + decoration + repeat("}", 16), ""},
      {"17 nested @media", repeat("@media print{", 17) + decoration + repeat("}", 17), kSyntax},
      {"17 nested brackets in a value",
       selector(1) + "{border-radius:" + repeat("calc(", 17) + "1px" + repeat(")", 17) + "}", kSyntax},
      {"100,000 nested brackets in a value",
       selector(1) + "{border-radius:" + repeat("(", 100000) + "}", kSyntax},
      {"19,000 nested blocks", repeat("@media print{", 19000), kSyntax},
      {"a sheet past 256 KiB", repeat(selector(1) + "{border:0}", 12000), "theme.css exceeds 256 KB."},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.message) << c.name;
}

// Sheets and tokens that would stall the window with paint work, or cover
// it, against the bounds; beside each refused value the largest that passes.
TEST(ThemePackageHostile, PaintCostAndReachAreBounded) {
  constexpr std::string_view kBoxLayers = "A theme box-shadow may have at most 8 layers.";
  constexpr std::string_view kTextLayers = "A theme text-shadow may have at most 3 layers.";
  constexpr std::string_view kLengths =
      "Theme shadows must give offsets within 64px, blur up to 80px and spread within 32px, in px.";
  constexpr std::string_view kTextLengths = "Theme text shadows must give offsets and blur within 8px, in px.";
  constexpr std::string_view kShadowVar = "A theme shadow may use var() only for a color or a whole shadow token.";
  constexpr std::string_view kBackground = "A theme background may have at most 12 layers.";
  constexpr std::string_view kStops = "A theme gradient may have at most 16 color stops.";
  constexpr std::string_view kFonts = "A theme font-family may list at most 10 names.";
  constexpr std::string_view kSize = "Decoration width and height must be auto, 0\u2013320px or 0\u2013100%.";
  constexpr std::string_view kOffset = "Decoration offsets must be auto, within 64px or 0\u2013100%.";
  constexpr std::string_view kTransform =
      "A decoration transform may only rotate, move within 64px (or 100%) and scale up to 1.5 times.";
  const auto rule = [](std::string_view slot, const std::string& declarations) {
    return scoped(" " + std::string(slot)) + "{" + declarations + "}";
  };
  // Starts with the declarations the accepted decorations here share, so a refusal comes from the
  // declarations the case adds.
  const auto decoration = [&](const std::string& declarations) {
    return rule(".statusbar::before", "pointer-events:none;position:absolute;z-index:-1;content:\"\";" + declarations);
  };
  // The first item is placed before the loop, so the count must be at least 1; a count of 0 would
  // still give one item.
  const auto list = [](std::string_view item, std::size_t times) {
    std::string out(item);
    for (std::size_t i = 1; i < times; ++i) out += ", " + std::string(item);
    return out;
  };
  const auto gradient = [&](std::size_t stops) { return "linear-gradient(" + list("red", stops) + ")"; };
  // Captures name and value by copy, because the returned function runs inside verdict(), long
  // after these parameters are gone. It changes the light tokens only.
  const auto token = [](std::string name, std::string value) {
    return [name, value](ThemePackage& p) { p.manifest.tokens.light[name] = value; };
  };
  struct Case {
    std::string name;
    std::string css;
    // Empty for the cases that alter only the sheet; verdict() tests for that before calling it.
    std::function<void(ThemePackage&)> change;
    // An owned string, unlike in the tables above, because some messages are joined from a
    // theme.json prefix and a shared text. A view of such a joined string would dangle once the
    // table is built.
    std::string message;
  };
  // Accepted by itself, so the token and comment cases built on it are judged by what they add.
  // The comment cases count the four delimiter bytes: 32,764 + 4 is 32,768 bytes, exactly 32 KB,
  // and passes, while one more is refused.
  const std::string plain = rule(".toolbar", "border:0");
  // Lengths are reported ahead of the layer count: 100 shadows of 300px give the length message,
  // so the count cases use small shadows. A shadow token may hold 4 layers, so two tokens and one
  // written layer can reach 4 + 4 + 1 = 9, past the 8 allowed. Scales are multiplied together: 1.2
  // times 1.3 is 1.56, over 1.5, although each alone is within it. A value inside its own bounds
  // can still break the sheet's budget, as the 80px blur does on .card but not on .window.
  const Case cases[] = {
      // What stalled the window for minutes.
      {"100 card shadows of 300px blur", rule(".card", "box-shadow:" + list("0 0 300px #000", 100)), {}, std::string(kLengths)},
      {"500 text shadows of 100px", rule(".window", "text-shadow:" + list("0 0 100px #000", 500)), {}, std::string(kTextLengths)},
      {"20,000 font names", rule(".card", "font-family:" + list("a", 20000)), {}, std::string(kFonts)},
      {"9 small shadows", rule(".card", "box-shadow:" + list("0 1px 2px #000", 9)), {}, std::string(kBoxLayers)},
      {"8 shadows at the bounds", rule(".window", "box-shadow:" + list("-64px 64px 80px -32px #000", 8)), {}, ""},
      // The same on every card, or in the card token every card draws, is past the sheet's paint budget.
      {"8 shadows at the bounds on every card", rule(".card", "box-shadow:" + list("-64px 64px 80px -32px #000", 8)), {},
       std::string(kThemeTooMuchWideBlur)},
      {"a card token blurred 80px", plain, token("--shadow-card", "0 0 80px #000"), std::string(kThemeTooMuchWideBlur)},
      {"4 text shadows", rule(".window", "text-shadow:" + list("0 0 1px red", 4)), {}, std::string(kTextLayers)},
      {"3 text shadows", rule(".titlebar", "text-shadow:" + list("0 0 1px red", 3)), {}, ""},
      // A text shadow drawn over the labels beside its own, as far as a box shadow may reach.
      {"a text shadow of 64px", rule(".tile", "text-shadow:-64px -64px 80px #f0f"), {}, std::string(kTextLengths)},
      {"a text shadow of 9px blur", rule(".tile", "text-shadow:0 0 9px #f0f"), {}, std::string(kTextLengths)},
      {"3 text shadows at the bounds", rule(".tile", "text-shadow:" + list("-8px 8px 8px #f0f", 3)), {}, ""},
      {"10 font names and a token", rule(".card", "font-family:var(--font-ui), " + list("serif", 9)), {}, ""},
      // What covered the window.
      {"a spread of 4000px", rule(".statusbar", "box-shadow:0 0 0 4000px #f0f"), {}, std::string(kLengths)},
      {"a spread of -33px", rule(".dot", "box-shadow:inset 0 0 0 -33px #f0f"), {}, std::string(kLengths)},
      {"an offset of 500px", rule(".titlebar", "box-shadow:0 500px #f0f"), {}, std::string(kLengths)},
      {"a blur in em", rule(".card", "box-shadow:0 0 1em red"), {}, std::string(kLengths)},
      {"a spread from calc()", rule(".card", "box-shadow:0 0 0 calc(1px * 4000) red"), {}, std::string(kLengths)},
      {"a decoration scaled 80 times", decoration("inset:0;background:#f0f;transform:scale(80)"), {}, std::string(kTransform)},
      {"scales that multiply past 1.5", decoration("transform:scale(1.2) scaleX(1.3)"), {}, std::string(kTransform)},
      {"a matrix", decoration("transform:matrix(80, 0, 0, 80, 0, 0)"), {}, std::string(kTransform)},
      {"a skew", decoration("transform:skewX(89deg)"), {}, std::string(kTransform)},
      {"a translation from var()", decoration("transform:translate(var(--r-chip))"), {}, std::string(kTransform)},
      {"a transform within bounds", decoration("transform:rotate(-38deg) translate(-50%, 40px) scale(1.5)"), {}, ""},
      {"a decoration 4000px wide", decoration("width:4000px"), {}, std::string(kSize)},
      {"a decoration past its slot", decoration("height:101%"), {}, std::string(kSize)},
      {"a size from calc()", decoration("width:calc(100% + 4000px)"), {}, std::string(kSize)},
      {"a decoration sized within bounds", decoration("width:320px;height:100%"), {}, ""},
      {"offsets of 65px", decoration("inset:0 -65px"), {}, std::string(kOffset)},
      {"an offset in vw", decoration("left:-100vw"), {}, std::string(kOffset)},
      {"offsets within bounds", decoration("inset:-64px 0 5px 100%;bottom:100%"), {}, ""},
      // Shadows and lists spliced in through var().
      {"two shadow tokens and a layer", rule(".card", "box-shadow:var(--shadow-card), var(--shadow-pop), 0 1px red"), {},
       std::string(kBoxLayers)},
      {"a shadow token and colors from tokens",
       rule(".card", "box-shadow:var(--shadow-card), 0 0 0 2px var(--line), inset 0 3px var(--nope, var(--ink))"), {}, ""},
      {"a length from a token", rule(".card", "box-shadow:0 0 var(--tint) red"), {}, std::string(kShadowVar)},
      {"a shadow in a fallback", rule(".card", "box-shadow:var(--nope, 0 0 300px red)"), {}, std::string(kShadowVar)},
      {"layers in a fallback", rule(".toolbar", "background-image:var(--nope, " + list(gradient(2), 13) + ")"), {},
       std::string(kBackground)},
      {"13 backgrounds", rule(".toolbar", "background-image:" + list(gradient(2), 13)), {}, std::string(kBackground)},
      {"12 backgrounds of 16 stops", rule(".toolbar", "background-image:" + list(gradient(16), 12)), {}, ""},
      {"17 stops", rule(".toolbar", "background-image:" + gradient(17)), {}, std::string(kStops)},
      {"17 stops in a token", rule(".capture-inner", "--surface:" + gradient(17)), {}, std::string(kStops)},
      {"a wide shadow token in the sheet", rule(".capture-inner", "--shadow-pop:0 0 0 4000px red"), {}, std::string(kLengths)},
      // The tokens of theme.json.
      {"5 layers in a shadow token", plain, token("--shadow-card", list("0 1px 2px #000", 5)),
       "theme.json has an invalid value for --shadow-card. A theme shadow token may have at most 4 layers."},
      {"a shadow token of 300px blur", plain, token("--shadow-pop", "0 0 300px #000"),
       "theme.json has an invalid value for --shadow-pop. " + std::string(kLengths)},
      {"a font token of 11 names", plain, token("--font-mono", list("monospace", 11)),
       "theme.json has an invalid value for --font-mono. " + std::string(kFonts)},
      {"a color token that is a shadow", plain, token("--line", "300px red, 0 0 300px red"),
       "theme.json has an invalid value for --line. A theme color token must hold one color, without lengths."},
      {"a color token that names a length", plain, token("--line", "var(--r-chip)"),
       "theme.json has an invalid value for --line. A theme color token must hold one color, without lengths."},
      {"a radius token that is a list", plain, token("--r-card", "1px, 2px"),
       "theme.json has an invalid value for --r-card. Theme tokens other than the font and shadow tokens must hold one value, not a list."},
      // Comments.
      {"32 KB of comments", "/*" + std::string(32764, 'x') + "*/" + plain, {}, ""},
      {"a byte more", "/*" + std::string(32765, 'x') + "*/" + plain, {}, std::string(kThemeCommentsTooLong)},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css, c.change), c.message) << c.name;
}

// Every value a built-in theme gives a property or token a package may set
// keeps the bounds, so each built-in look stays open to a package.
TEST(ThemePackageHostile, BuiltinValuesKeepTheBounds) {
  using namespace theme_contract;
  for (const std::string_view id : kBuiltinThemeIds) {
    auto copy = builtin_theme_package(id);
    // An ASSERT leaves the whole test, since the lines below dereference the value; built-ins
    // later in the list are then not checked. The EXPECT lines record a failure and go on.
    ASSERT_TRUE(copy.has_value()) << id;
    EXPECT_LE(theme_css_comment_bytes(copy->css), kThemeMaxCommentBytes) << id;
    auto rules = theme_css_parse_rules_lenient(copy->css);
    ASSERT_TRUE(rules.has_value()) << id;
    for (const ThemeCssRule& rule : *rules) {
      const auto selectors = theme_css_split_selectors(rule.prelude);
      // A rule counts as decoration only if every selector in its list ends in a pseudo-element.
      // The emptiness test is needed because all_of answers true for an empty list.
      const bool decoration = !selectors.empty() && std::ranges::all_of(selectors, [](std::string_view s) {
        return s.ends_with("::before") || s.ends_with("::after");
      });
      for (const ThemeCssDeclaration& d : rule.declarations) {
        // Built-in sheets may also use properties that a package cannot set, and the bounds say
        // nothing about those, so they are skipped. The decoration properties count as open only
        // in a decoration rule.
        const bool open = std::ranges::find(kStylingProperties, d.name) != kStylingProperties.end() ||
                          std::ranges::find(kLocalTokens, d.name) != kLocalTokens.end() ||
                          theme_token_is_known(d.name) ||
                          (decoration && std::ranges::find(kDecorationProperties, d.name) != kDecorationProperties.end());
        if (!open) continue;
        const auto breach = theme_value_bound_breach(d.name, d.value);
        EXPECT_FALSE(breach.has_value()) << id << " " << rule.prelude << " " << d.name << ": " << d.value << " \u2014 "
                                         << breach.value_or("");
      }
    }
    // Tokens live in the manifest and not in the sheet, so the loop over the rules does not meet
    // them. Pointers let both modes share one loop without copying the maps.
    for (const auto* tokens : {&copy->manifest.tokens.light, &copy->manifest.tokens.dark}) {
      for (const auto& [name, value] : *tokens) {
        EXPECT_FALSE(theme_value_bound_breach(name, value).has_value()) << id << " " << name << ": " << value;
      }
    }
  }
}

// Every built-in sheet keeps the whole-sheet paint budget, in both modes.
TEST(ThemePackageHostile, BuiltinSheetsKeepThePaintBudget) {
  for (const std::string_view id : kBuiltinThemeIds) {
    const auto css = builtin_theme_css(id);
    ASSERT_TRUE(css.has_value()) << id;
    auto rules = theme_css_parse_rules_lenient(*css);
    ASSERT_TRUE(rules.has_value()) << id;
    // The budget is weighed over all rules of a sheet together, so a built-in can fail here
    // although each of its values passes the bounds test above.
    EXPECT_EQ(theme_css_budget_breach(*rules), std::nullopt) << id;
  }
}

// A package's pictures are weighed by their pixels wherever a slot drawn
// for every note shows them.
TEST(ThemePackageHostile, PicturesOnEveryCardKeepThePaintBudget) {
  // Adds both pictures whichever one the sheet uses. The keys are the same relative paths that the
  // sheet writes in url().
  const auto with_pictures = [](ThemePackage& p) {
    // 4096 by 4096 is 16,777,216 pixels. The small picture has 409,600, so even two layers of it
    // come to only 819,200.
    p.assets["images/big.png"] = theme_fixtures::png(4096, 4096);
    p.assets["images/small.png"] = theme_fixtures::png(640, 640);
  };
  const auto layers = [](std::string_view picture, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? ", url(" : "url(") + std::string(picture) + ")";
    return out;
  };
  // What took a screenshot over a minute.
  EXPECT_EQ(verdict(scoped(" .card{background-image:" + layers("images/big.png", 12) + "}"), with_pictures),
            kThemeTooManyPictures);
  // One layer is no excess in number, so the refusal is by pixels and has a different message from
  // the twelve layers above.
  EXPECT_EQ(verdict(scoped(" .card{background-image:url(images/big.png)}"), with_pictures), kThemeTooManyPicturePixels);
  // What counts is the slot the selector ends on: a condition on the window in front of it does
  // not take .card out of the budget.
  EXPECT_EQ(verdict(scoped(" .window:hover .card{background-image:url(images/big.png)}"), with_pictures),
            kThemeTooManyPicturePixels);
  // The same large picture passes here, because a window decoration is not repeated for every
  // note.
  EXPECT_EQ(verdict(scoped(" .window::before{content:\"\";position:absolute;pointer-events:none;z-index:0;"
                           "background:url(images/big.png)}"),
                    with_pictures),
            "");
  EXPECT_EQ(verdict(scoped(" .card{background-image:" + layers("images/small.png", 2) + "}"), with_pictures), "");
}

// A copy of a built-in sheet skips the contract, but its theme.json is its
// own: a card shadow token drawn on every card is still held to the budget.
TEST(ThemePackageHostile, ABuiltinCopyKeepsThePaintBudget) {
  auto copy = builtin_theme_package("jotter");
  ASSERT_TRUE(copy.has_value());
  ThemePackage moved = *copy;
  moved.manifest.id = "my-jotter";
  // The sheet is scoped to the theme's id, so its scope has to be renamed along with the manifest
  // id for the copy to stay consistent.
  moved.css = *theme_css_rename(copy->css, "jotter", "my-jotter", false);
  // Makes sure the package still counts as a copy. Without this, the refusal below could come from
  // the checks for ordinary packages and would prove nothing about copies.
  ASSERT_TRUE(package_is_builtin_copy(moved));
  // The unaltered copy has to pass first, so that the later refusal can only be due to the changed
  // token.
  EXPECT_TRUE(theme_package_validate(moved).has_value());
  // Builds 4 layers of 80px blur, the most a shadow token may have of each. The value is therefore
  // within its own bounds, and only the budget for the whole sheet can refuse it.
  moved.manifest.tokens.light["--shadow-card"] = repeat("0 0 80px #000,", 3) + "0 0 80px #000";
  auto heavy = theme_package_validate(moved);
  ASSERT_FALSE(heavy.has_value());
  EXPECT_EQ(heavy.error().detail(), kThemeTooMuchWideBlur);
}

TEST(ThemePackageHostile, ColourMixesThatBranchStopAtTheDepthLimit) {
  // Every token a mix of the next one taken twice: the evaluation doubles at
  // each step until the depth limit ends it.
  const auto fan = [](ThemePackage& p) {
    // Twenty tokens give 19 links, and the last one keeps the value from the fixture. Expanded in
    // full, --ink would read that last token 2 to the power of 19 times, or 524,288.
    const char* chain[] = {"--ink", "--ink-2", "--ink-3", "--accent", "--danger", "--ok", "--warn", "--focus",
                           "--tc-red", "--tc-orange", "--tc-green", "--tc-teal", "--tc-blue", "--tc-purple",
                           "--hl-yellow", "--hl-green", "--hl-blue", "--hl-pink", "--hl-orange", "--hl-purple"};
    // Stops one short of the end because each token refers to the next; the last has none to refer
    // to.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
      p.manifest.tokens.light[chain[i]] =
          std::string("color-mix(in srgb, var(") + chain[i + 1] + "), var(" + chain[i + 1] + "))";
    }
  };
  // The chain never loops back, yet running into the depth limit is reported with the cycle
  // message. The fan changes only light tokens, so the light mode is the one named, with --ink as
  // the head of the chain. Only the start of the text is compared, which leaves whatever follows
  // it open.
  EXPECT_TRUE(verdict(selector(1) + "{border:0}", fan).starts_with("light mode: --ink on --ground \u2014 color variable cycle."));
}

}  // namespace
}  // namespace quillory
