// The lengths a package rule may give the properties that size a control's
// box: border widths and letter and word spacing. Bounded so that no theme
// can grow the window's own controls (the title bar, its Settings button,
// the settings screen) past the window, while every look the built-in
// themes' controls wear stays open. Pure functions, any thread.
#pragma once

#include <string_view>

namespace quillory {

// Whether the property is one whose widths theme_border_widths_in_bounds judges.
[[nodiscard]] bool theme_property_sets_border_width(std::string_view property);

// Every width in the value is 0-16px, thin, medium or thick. No calc(),
// min(), max() or clamp(); a var() standing in border-width, or in a border
// shorthand that writes no width of its own (where it could stand for one),
// fails too. A second width from a var() makes a shorthand invalid, so it
// cannot widen a border that names its width.
[[nodiscard]] bool theme_border_widths_in_bounds(std::string_view property, std::string_view value);

// letter-spacing and word-spacing: "normal", 0, or one length within 8px or
// 0.5em (or rem) either way.
[[nodiscard]] bool theme_spacing_in_bounds(std::string_view value);

}  // namespace quillory
