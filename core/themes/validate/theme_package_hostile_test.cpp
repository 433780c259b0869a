// Hostile style sheets and manifests against the whole package validation:
// each is refused by a size cap or by a bounded rule before the checks walk
// more than the capped sizes, or passes in linear work. The speed itself is
// bench/theme_bench.cpp's figure; these cases hold the verdicts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/themes/package/theme_fixtures_test_support.h"
#include "core/themes/validate/theme_package_validate.h"

namespace quillory {
namespace {

constexpr std::string_view kScope = "[data-theme=\"night\"]";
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
  std::string s(kScope);
  for (std::size_t i = 0; i < compounds; ++i) s += " .card";
  if (s.size() >= bytes) return s;
  while (bytes - s.size() > 9) s += ".is-on";
  constexpr std::string_view kFill[] = {".tab", ".card", ".is-on", ".is-new", ".tab.dot", ".tab.card"};
  return s + std::string(kFill[bytes - s.size() - 4]);
}

std::string scoped(std::string_view rest) { return std::string(kScope) + std::string(rest); }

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
  const std::string border = "{border:1px solid #000}";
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
  const std::string paint_rule = paint_list + "{" + repeat("--card-bg:#fff;", 8000) + "}";
  // The same with one selector that is no paint slot, last.
  const std::string paint_rule_broken = paint_list + ", " + selector(2) + "{" + repeat("--card-bg:#fff;", 8000) + "}";
  const std::string decoration =
      "[data-theme=\"night\"] .window::before{pointer-events:none;position:absolute;z-index:0}";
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

TEST(ThemePackageHostile, ColourMixesThatBranchStopAtTheDepthLimit) {
  // Every token a mix of the next one taken twice: the evaluation doubles at
  // each step until the depth limit ends it.
  const auto fan = [](ThemePackage& p) {
    const char* chain[] = {"--ink", "--ink-2", "--ink-3", "--accent", "--danger", "--ok", "--warn", "--focus",
                           "--tc-red", "--tc-orange", "--tc-green", "--tc-teal", "--tc-blue", "--tc-purple",
                           "--hl-yellow", "--hl-green", "--hl-blue", "--hl-pink", "--hl-orange", "--hl-purple"};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
      p.manifest.tokens.light[chain[i]] =
          std::string("color-mix(in srgb, var(") + chain[i + 1] + "), var(" + chain[i + 1] + "))";
    }
  };
  EXPECT_TRUE(verdict(selector(1) + "{border:0}", fan).starts_with("light mode: --ink on --ground \u2014 color variable cycle."));
}

}  // namespace
}  // namespace quillory
