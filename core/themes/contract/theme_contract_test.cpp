/*
 * Runs small theme.css sheets through theme_contract_check and compares each verdict with the
 * exact text of the refusal, or with no text where the sheet is accepted. Each test is a table of
 * rows followed by a loop. All but the font size test, which calls font_size_in_bounds directly,
 * go through verdict with the same theme id and package contents. Rows share no changing state, so
 * their order does not matter and a new case needs only a new row.
 */
#include "core/themes/contract/theme_contract.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

// The package as the checker sees it: one image and one font. The rows also rely on what is
// absent, since images/b.png and fonts/other.woff2 are refused as names this map lacks.
const std::map<std::string, std::string> kAssets = {{"images/a.png", ""}, {"fonts/serif.woff2", ""}};

// Folds the result into one string so that a single EXPECT_EQ serves both outcomes: success gives
// an empty string, failure gives the error's detail. The fixed id is why accepted selectors carry
// the theme "ink" and the accepted font family starts with ink-.
std::string verdict(std::string_view css) {
  auto r = theme_contract_check("ink", css, kAssets);
  return r ? std::string() : r.error().detail();
}

// The comparison is exact, so these texts have to equal the checker's wording down to the
// punctuation. Rewording a message there means changing it here too.
constexpr std::string_view kSlots = "Every selector must stay inside the theme's fixed structural slots.";
constexpr std::string_view kAncestor = "Theme scope must be an ancestor of a structural slot.";
// The z-index depends on the slot: .window::before passes with 0 and fails with -1, while
// .card::before passes with -1 and fails with 0.
constexpr std::string_view kDecorations =
    "Decorations require pointer-events:none, position:absolute and a safe z-index (-1; window ground 0).";
// Expected both for a slot that takes no paint, such as .toolbar, and for a paintable slot with a
// forbidden qualifier, such as .card.is-on or .card in light mode.
constexpr std::string_view kPaintSlot =
    "Paint overrides must use a contrast-checked slot without light, view, state or descendant qualifiers.";
// Also the answer to data: URLs and to paths that climb out with ../, not just to a missing file
// name.
constexpr std::string_view kImage = "A CSS image URL must name one of this package's images/.";
constexpr std::string_view kFontSrc = "A font src must name one of this package's fonts/.";
constexpr std::string_view kFamily = "A packaged font-family must start with the theme id and a dash.";

// The order of qualifiers matters: mode before view passes, view before mode is refused. So does
// the space after the scope, since without it the theme and .card would have to sit on the same
// element.
TEST(ThemeContract, Selectors) {
  struct Case {
    std::string_view selector;
    std::string_view message;
  };
  // Neighbouring rows often differ in one detail to mark the edge of a rule. For example,
  // :focus-visible and :focus-within pass while :focused does not, so matching a pseudo-class by
  // its prefix alone would fail here. Single and double quotes are both accepted.
  const Case cases[] = {
      {"[data-theme=\"ink\"] .card .tag", ""},
      {"[data-theme=\"ink\"] #x", kSlots},
      {"[data-theme=\"ink\"] .card + .tag", kSlots},
      {"[data-theme=\"ink\"] .card:not(.is-on)", kSlots},
      {".card", kSlots},
      {"[data-theme=\"ink\"][data-mode=\"dark\"][data-view=\"grid\"] .card", ""},
      {"[data-theme=\"ink\"][data-view=\"grid\"][data-mode=\"dark\"] .card", kAncestor},
      {"[data-theme=\"ink\"]", "Root tokens belong in theme.json, not theme.css."},
      {"[data-theme=\"ink\"][data-mode=\"dark\"]", "Root tokens belong in theme.json, not theme.css."},
      {"[data-theme=\"ink\"].card", kAncestor},
      {"[data-theme=\"ink\"]div .card", kSlots},
      {"[data-theme=\"ink\"] .card:focus-visible", ""},
      {"[data-theme=\"ink\"] .btn:focus-within", ""},
      {"[data-theme=\"ink\"] .card:visited", "Unsupported structural selector."},
      {"[data-theme=\"ink\"] .card:focused", "Unsupported structural selector."},
      {"[data-theme=\"ink\"] .is-on", ""},
      {"[data-theme=\"ink\"] div", "A selector must name a structural slot."},
      {"[data-theme=\"ink\"] .fancy", "A selector names a class outside the theme contract."},
      {"[data-theme='ink'] .tbtn[aria-pressed='true'] > i", ""},
      {"[data-theme='ink'] .card[data-parity=\"even\"] blockquote", ""},
      {"[data-theme='ink'] .card span", "Unsupported structural selector."},
      {"[data-theme='ink'] .card [title]", "Unsupported structural selector."},
  };
  // The declaration stays the same and is allowed on a slot, so a refusal comes from the selector.
  for (const Case& c : cases) {
    EXPECT_EQ(verdict(std::string(c.selector) + " { border: 0 }"), c.message) << c.selector;
  }
}

// A declaration is judged even if a later one would override it: position:relative followed by
// position:absolute is still refused. The target matters as well, as opacity passes on
// .card::after but not on .card.
TEST(ThemeContract, DecorationsDeclarationsAndPaint) {
  struct Case {
    std::string_view css;
    std::string_view message;
  };
  // Paint permissions differ by slot: a card sets --card-bg and --card-ink but not color, .notice
  // sets background and color directly, and .capture-field sets inks but no ground. One row
  // repeats line-height with normal, 1 and 3 to show that both ends of the range are allowed; 3.01
  // and 120% are not.
  const Case cases[] = {
      {"[data-theme=\"ink\"] .window::before{pointer-events:none;position:absolute;z-index:0}", ""},
      {"[data-theme=\"ink\"] .window::before{pointer-events:none;position:absolute;z-index:-1}", kDecorations},
      {"[data-theme=\"ink\"] .card::before{pointer-events:none;position:absolute;z-index:0}", kDecorations},
      {"[data-theme=\"ink\"] .card::before{pointer-events:none;position:relative;position:absolute;z-index:-1}",
       "Decorations must use absolute positioning."},
      {"[data-theme=\"ink\"] .card::before, [data-theme=\"ink\"] .card{pointer-events:none}",
       "Decorative and control selectors cannot share a package rule."},
      {"[data-theme=\"ink\"] .card::after{pointer-events:none;position:absolute;z-index:-1;content:'x'}",
       "Decorative content must be empty."},
      {"[data-theme=\"ink\"] .card::after{pointer-events:none;position:absolute;z-index:-1;content:\"\";opacity:.5}", ""},
      {"[data-theme=\"ink\"] .card{opacity:.5}", "The package cannot change opacity; it is outside the visual contract."},
      {"[data-theme=\"ink\"] .card{display:none}", "The package cannot change display; it is outside the visual contract."},
      {"[data-theme=\"ink\"] .card{border:0 !important}",
       "Important declarations and escaped property names are not supported in packages."},
      {"[data-theme=\"ink\"] .card{Border:0}", "Important declarations and escaped property names are not supported in packages."},
      {"@media (min-width:1px){[data-theme=\"ink\"] .card{border:0}}", "Conditional package rules may change decorations only."},
      {"@media (min-width:1px){[data-theme=\"ink\"] .card::before{pointer-events:none;position:absolute;z-index:-1;top:0}}", ""},
      {"[data-theme=\"ink\"] .card.color-teal{--card-bg:#fff}", ""},
      {"[data-theme=\"ink\"][data-mode='dark'] .card{--card-ink:#fff}", ""},
      {"[data-theme=\"ink\"] .card.color-teal{color:red}",
       "Card paint overrides must use --card-bg and --card-ink so contrast is checked."},
      {"[data-theme=\"ink\"] .toolbar{--accent:red}", kPaintSlot},
      {"[data-theme=\"ink\"] .card.is-on{color:red}", kPaintSlot},
      {"[data-theme=\"ink\"][data-mode=\"light\"] .card{--card-bg:red}", kPaintSlot},
      {"[data-theme=\"ink\"] .notice{background:#fff;color:#000}", ""},
      {"[data-theme=\"ink\"] .btn{--ink:#000}", "Notice and button paint must use the root tokens, not local token overrides."},
      {"[data-theme=\"ink\"] .capture-inner{--paper:#fff;background:#fff}", ""},
      {"[data-theme=\"ink\"] .capture-field{--tc-red:#f00;color:#000;--ink-2:#111}", ""},
      {"[data-theme=\"ink\"] .capture-field{background:#fff}",
       "Capture field paint may change ink and note colors only; its ground belongs to capture-inner."},
      {"[data-theme=\"ink\"] .card{--tab-floor:#fff}", "The tab floor is not a paint token."},
      {"[data-theme=\"ink\"] .card{background-image:url(images/a.png)}", ""},
      {"[data-theme=\"ink\"] .toolbar{background-image:url(images/a.png)}", ""},
      {"[data-theme=\"ink\"] .toolbar{background-image:url(images/b.png)}", kImage},
      {"[data-theme=\"ink\"] .toolbar{background-image:url(data:image/png;base64,AA)}", kImage},
      {"[data-theme=\"ink\"] .toolbar{background-image:url(../a.png)}", kImage},
      {"[data-theme=\"ink\"] .toolbar{background-image:image-set('images/a.png' 1x)}",
       "unsupported CSS value or asset function."},
      {"[data-theme=\"ink\"] .toolbar{font-size:49px}", "Theme font sizes must be 8\u201348px or an equivalent bounded relative size."},
      {"[data-theme=\"ink\"] .toolbar{line-height:3.01}", "Theme line-height must be normal or between 1 and 3."},
      {"[data-theme=\"ink\"] .toolbar{line-height:120%}", "Theme line-height must be normal or between 1 and 3."},
      {"[data-theme=\"ink\"] .toolbar{line-height:normal;line-height:1;line-height:3}", ""},
      {"[data-theme=\"ink\"] .toolbar{color:red}", kPaintSlot},
      {"[data-theme=\"ink\"] .card{border:0}\n@keyframes ink-x{from{opacity:0}}",
       "theme.css has invalid or unsupported CSS syntax."},
  };
  // The sheet is printed on failure because the rows share one source line and could not be told
  // apart by it.
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.message) << c.css;
}

// The box lengths that could push the window's own controls (the title
// bar, its Settings button, the settings screen) out of the window.
TEST(ThemeContract, BoxLengthsAreBounded) {
  // The upper end is inclusive: 16px passes and 16.5px does not. The escape is an en dash, so a
  // plain hyphen in the checker's text would fail the comparison.
  constexpr std::string_view kBorder = "Theme border widths must be 0\u201316px, thin, medium or thick.";
  // Both signs are bounded: -8px still passes, while 9px and 1em do not.
  constexpr std::string_view kSpacing = "Theme letter and word spacing must be normal or within 8px (0.5em) either way.";
  struct Case {
    std::string_view declarations;
    std::string_view message;
  };
  // In the border shorthand a var() is accepted once a literal width is present, as in 1px solid
  // var(--line), because it can then no longer be the width. In border-width each value is a
  // width, so 1px var(--r-card) is refused. Leaving the width out is fine, and the numbers inside
  // rgb(0 0 0 / 50%) must not be taken for one.
  const Case cases[] = {
      // A title bar that covers the window.
      {"border-width:3000px;border-style:solid", kBorder},
      {"border:3000px solid", kBorder},
      {"border-bottom:16.5px solid #000", kBorder},
      {"border-left:1em solid", kBorder},
      {"border:calc(1px * 3000) solid", kBorder},
      {"border:max(1px, 10vw) solid", kBorder},
      {"border:-1px solid", kBorder},
      {"border:10% solid", kBorder},
      {"border:2 solid", kBorder},
      // A var() that could stand for the width.
      {"border:var(--line) solid", kBorder},
      {"border-width:var(--r-card)", kBorder},
      {"border-width:1px var(--r-card)", kBorder},
      {"border:0;border-top:2px solid var(--line-strong)", ""},
      {"border:1px solid var(--line)", ""},
      {"border:16px solid", ""},
      {"border-width:thin medium THICK 0", ""},
      {"border-bottom:2.5px dashed color-mix(in srgb, var(--ink) 40%, transparent)", ""},
      {"border:none", ""},
      {"border:solid rgb(0 0 0 / 50%)", ""},
      {"letter-spacing:.8px;word-spacing:-.3px", ""},
      {"letter-spacing:.06em;word-spacing:normal;letter-spacing:0", ""},
      {"letter-spacing:-8px;word-spacing:0.5rem", ""},
      {"letter-spacing:9px", kSpacing},
      {"word-spacing:3000px", kSpacing},
      {"letter-spacing:1em", kSpacing},
      {"letter-spacing:1vw", kSpacing},
      {"letter-spacing:calc(1px * 100)", kSpacing},
      {"word-spacing:var(--r-card)", kSpacing},
      {"letter-spacing:1px 2px", kSpacing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verdict("[data-theme=\"ink\"] .titlebar{" + std::string(c.declarations) + "}"), c.message)
        << c.declarations;
  }
  // Decorations are bounded the same.
  EXPECT_EQ(verdict("[data-theme=\"ink\"] .ibtn::after{pointer-events:none;position:absolute;z-index:-1;"
                    "border:3000px solid}"),
            kBorder);
}

TEST(ThemeContract, FontFaces) {
  struct Case {
    std::string_view css;
    std::string_view message;
  };
  // A src takes a single url: two are refused even when both name the packaged font, and a
  // packaged image does not count as a font. The family 'ink-se rif' has the right prefix and is
  // still refused because of the space.
  const Case cases[] = {
      {"@font-face{font-family:\"ink-serif\";src:url(fonts/serif.woff2) format(\"woff2\");font-weight:400}", ""},
      {"@font-face{font-family:serif;src:url(fonts/serif.woff2)}", kFamily},
      {"@font-face{font-family:'ink-se rif';src:url(fonts/serif.woff2)}", kFamily},
      {"@font-face{font-family:ink-serif;src:url(fonts/serif.woff2), url(fonts/serif.woff2)}", kFontSrc},
      {"@font-face{font-family:ink-serif;src:local(x), url(fonts/serif.woff2)}", "unsupported CSS value or asset function."},
      {"@font-face{font-family:ink-serif;src:url(fonts/serif.woff2) format('local')}", kFontSrc},
      {"@font-face{font-family:ink-serif;src:url(fonts/other.woff2)}", kFontSrc},
      {"@font-face{font-family:ink-serif;src:url(images/a.png)}", kFontSrc},
      {"@font-face{font-family:ink-serif;src:url(fonts/serif.woff2);unicode-range:U+0-FF}",
       "Unsupported @font-face descriptor."},
      {"@font-face{font-family:ink-serif;src:url(fonts/serif.woff2);font-style:url(fonts/serif.woff2)}",
       "Invalid font descriptor."},
      {"@font-face{font-family:ink-serif}", "@font-face requires font-family and src."},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.message) << c.css;
}

TEST(ThemeContract, FontSizeBounds) {
  struct Case {
    std::string_view value;
    bool ok;
  };
  // The limits are inclusive: 8px to 48px, and the tables hold 0.6em, 60%, 3rem and 300% as
  // accepted too. An exponent is read, so 1e1px counts as 10px, but inf and nan must not pass as
  // numbers. Units are case-sensitive and surrounding space is not trimmed.
  const Case cases[] = {
      {"48px", true},  {"8px", true},   {"3rem", true},   {"0.6em", true}, {".6em", true},  {"300%", true},
      {"60%", true},   {"49px", false}, {"7.9px", false}, {"2.9 rem", false}, {"large", false}, {"3.1rem", false},
      {"infpx", false}, {"nanem", false}, {"1e1px", true}, {"px", false},  {" 10px", false}, {"10PX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(font_size_in_bounds(c.value), c.ok) << c.value;
}

}  // namespace
}  // namespace quillory
