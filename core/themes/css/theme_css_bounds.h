// What a theme value may cost the page to paint and how far it may reach.
// Layout is bounded elsewhere; these bounds keep a theme from stalling the
// window with paint work (many wide shadows, long background and font
// lists, long gradients) or from covering the window (a wide spread or
// offset, a decoration grown or scaled past its slot). Each bound sits
// above the largest value a built-in theme uses, so every built-in look
// stays open to a package. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillory {

// Comments are kept in the sheet the page receives; the font licences a
// package carries are the largest legitimate ones.
inline constexpr std::size_t kThemeMaxCommentBytes = 32768;
inline constexpr std::string_view kThemeCommentsTooLong = "theme.css comments may hold at most 32 KB.";

// The most layers a shadow token may hold and the widest blur a box shadow may give.
inline constexpr std::size_t kThemeMaxShadowTokenLayers = 4;
inline constexpr double kThemeMaxShadowBlurPx = 80;

// The sentence when the declaration's value breaks a bound, none when it
// keeps them. Properties without a bound of their own pass; a custom
// property is judged as the theme token of that name (the shadow tokens as
// shadow lists, the font tokens as font lists, the color tokens as one
// color, any other as one value).
[[nodiscard]] std::optional<std::string_view> theme_value_bound_breach(std::string_view property,
                                                                       std::string_view value);

// The bytes of the sheet's comments, as the tokenizer reads them.
[[nodiscard]] std::size_t theme_css_comment_bytes(std::string_view css);

}  // namespace quillory
