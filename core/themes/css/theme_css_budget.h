// What a whole theme sheet may cost the page to paint. The bounds on each
// value keep one declaration cheap, but a sheet could still spend them on
// every slot at once; these totals, summed over every selector the sheet
// styles, keep the whole sheet near the cost of the heaviest built-in theme.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/themes/css/theme_css_rules.h"

namespace quillory {

// The paint work a sheet asks for in one mode (light or dark), each
// declaration counted once for every selector it applies to, 20 times where
// the selector names a slot drawn once per note, result, tile or day (a
// window shows about 20 at a time), as is the card shadow token, which every
// card draws, and 100 times where it styles by name alone an element of the
// notes' bodies (a link, a list item, code) that no slot drawn once encloses,
// as each note draws several. A text shadow is inherited by every run of
// text under the element it is given to, so one given to the window reaches
// every note and counts as a slot drawn for every note does; and each of its
// blurred layers, drawn again for every run of text, is summed apart too: 100
// times where the runs are the notes' own (under the window or a slot drawn
// for every note, or inside a card's body). A selector whose state (:hover, :active,
// :focus and its kin, .is-editing, .is-active, .is-target) is held by the
// element it styles, or by the one note, result or tile enclosing it, only
// ever styles one at a time and is not counted; a state held by the window
// styles every note at once and counts.
struct ThemePaintCost {
  std::size_t blurred_shadows = 0;  // box-shadow, text-shadow and shadow-token layers with a blur
  double wide_blur_px = 0;          // the blur radii of those blurred more than 16px (which cost the most by far), summed
  std::size_t gradients = 0;        // gradient images, wherever they stand
  std::size_t decorations = 0;      // ::before and ::after selectors
  std::size_t pictures = 0;         // picture layers (url()) in backgrounds and tokens
  double picture_pixels = 0;        // the pixels of those pictures that are the package's own, summed
  std::size_t blurred_text_runs = 0;  // blurred text-shadow layers, times the runs of text each is drawn under
  std::size_t large_repeated_decorations = 0;  // those decorations of slots drawn for every note that are not small
  bool operator==(const ThemePaintCost&) const = default;
};

// The pixels (width times height) of each of the package's pictures, by
// asset name ("images/a.png").
using ThemePictureSizes = std::map<std::string, std::uint64_t, std::less<>>;

struct ThemeSheetCost {
  ThemePaintCost light;
  ThemePaintCost dark;
};

inline constexpr std::size_t kThemeRepeatedSlotWeight = 20;
inline constexpr std::size_t kThemeNoteElementWeight = 100;
inline constexpr double kThemeWideBlurPx = 16;

// The totals the page may be asked to paint in either mode: about one and a
// half times the largest a built-in theme asks for (124 blurred layers and
// 826px of wide blur, so counted), and just above it for gradients (191) and
// decorations (155), whose large repeated boxes cost the real window the most.
inline constexpr std::size_t kThemeBudgetBlurredShadows = 180;
inline constexpr double kThemeBudgetWideBlurPx = 1200;
inline constexpr std::size_t kThemeBudgetGradients = 200;
inline constexpr std::size_t kThemeBudgetDecorations = 160;
// Blurred text shadows over the notes' text: just above the built-ins' 121 (a
// glow on the card text, 100, on the day heads, 20, and on the capture
// field), as each blurred layer is drawn again for every run of text under
// it: one layer under all the notes' text.
inline constexpr std::size_t kThemeBudgetBlurredTextRuns = 130;
// Large decorations (more than 128px both ways, and more than a line) of
// slots drawn for every note: each paints a box the size of its slot again
// for every note. The built-ins draw at most 120 (six on each card).
inline constexpr std::size_t kThemeBudgetLargeRepeatedDecorations = 120;

// Pictures: just above the layers the largest built-in draws (44, a badge
// on every card), and the pixels of one picture of the largest size a
// package may hold drawn once (a window's ground), or a twentieth of that on
// every note.
inline constexpr std::size_t kThemeBudgetPictures = 48;
inline constexpr double kThemeBudgetPicturePixels = 4096.0 * 4096.0;

inline constexpr std::string_view kThemeTooManyBlurredShadows =
    "A theme may give at most 180 blurred shadow layers across its selectors (a slot drawn for every note counts 20 "
    "times).";
inline constexpr std::string_view kThemeTooMuchWideBlur =
    "A theme's shadows blurred over 16px may add up to at most 1200px of blur across its selectors (a slot drawn for "
    "every note counts 20 times).";
inline constexpr std::string_view kThemeTooManyGradients =
    "A theme may paint at most 200 gradients across its selectors (a slot drawn for every note counts 20 times).";
inline constexpr std::string_view kThemeTooManyDecorations =
    "A theme may decorate at most 160 selectors with ::before and ::after (a slot drawn for every note counts 20 "
    "times).";

inline constexpr std::string_view kThemeTooMuchBlurredText =
    "A theme may give at most 130 blurred text shadow layers across the text they reach (the text of every note "
    "counts 100 times).";
inline constexpr std::string_view kThemeTooManyLargeDecorations =
    "A theme may give slots drawn for every note at most 120 decorations larger than 128px (each counts 20 times).";

// Each built-in spends one or two of the bounds above nearly whole and the
// rest lightly; a sheet that spent every one of them at once would paint
// several built-ins' worth on every card. So the shares of their bounds a
// sheet's totals use (the decorations' and the large ones' apart, as the
// pixels' and the picture layers') may add up to at most 2.6, just above the
// heaviest built-in's 2.5 (terminal: its decorations, nearly all large, and
// a quarter of the gradients and blurred layers).
inline constexpr double kThemeBudgetShares = 2.6;
inline constexpr std::string_view kThemeTooMuchPaintAtOnce =
    "A theme may spend at most 2.6 of its paint bounds at once: each total (blurred shadows, wide blur, gradients, "
    "decorations, large decorations, blurred text, pictures, picture pixels) counts as the share of its bound it "
    "uses.";

inline constexpr std::string_view kThemeTooManyPictures =
    "A theme may paint at most 48 picture layers across its selectors (a slot drawn for every note counts 20 "
    "times).";
inline constexpr std::string_view kThemeTooManyPicturePixels =
    "A theme's pictures may add up to at most 4096 x 4096 pixels across its selectors (a slot drawn for every note "
    "counts 20 times).";

// Reads the rules as the rule reader gives them (@font-face rules add
// nothing); the theme's token blocks belong in them, so that a shadow token
// used whole (var(--shadow-card)) weighs as much as the heaviest value the
// rules give it, or as much as a token may hold when they give it none.
[[nodiscard]] ThemeSheetCost theme_css_paint_cost(const std::vector<ThemeCssRule>& rules,
                                                  const ThemePictureSizes& pictures = {});

// A decoration of a slot drawn for every note is painted by the screenful,
// so it keeps near its slot as the built-in themes' do. A large one (an
// edge, a texture over the slot) reaches at most 8px past the slot and is
// never transformed; a small one, given a width and height of at most 128px
// (a tab, a ribbon), or a line at most 8px across, may reach 40px past it and
// be turned, but not scaled or moved by a transform. The built-ins' largest:
// a 124px ribbon 34px out, and a 2px underline turned.
inline constexpr double kThemeRepeatedDecorationReachPx = 8;
inline constexpr double kThemeSmallDecorationPx = 128;
inline constexpr double kThemeDecorationLinePx = 8;
inline constexpr double kThemeSmallDecorationReachPx = 40;
inline constexpr std::string_view kThemeRepeatedDecorationReach =
    "A decoration of a slot drawn for every note must stay within 8px of its slot, without a transform; one at most "
    "128px wide and tall, or a line at most 8px across, may reach 40px past it and be rotated.";

// The shares of their bounds a mode's totals use, summed.
[[nodiscard]] double theme_paint_shares(const ThemePaintCost& cost);

// The sentence for the first total the sheet goes over, or for a decoration
// of a slot drawn for every note that reaches too far; none when it keeps them all.
[[nodiscard]] std::optional<std::string_view> theme_css_budget_breach(const std::vector<ThemeCssRule>& rules,
                                                                     const ThemePictureSizes& pictures = {});

}  // namespace quillory
