// How the program's two windows look when they are made: the main window
// (the page in its main mode, labelled "main", frameless, 1180 x 760, at
// least 900 x 600, titled "Quillory") and the Pop window (the page with
// "?w=pop", labelled "pop", 560 x 300, not resizable, undecorated, above
// other windows, no taskbar entry, hidden until its page reports in). The
// first-paint appearance reaches each page as the frozen global
// __QUILLORY_APPEARANCE__ and paints the window's background, so the first
// frame is already in the user's theme. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/first_paint.h"
#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

// What the window needs to paint its first frame in the user's theme.
struct FirstPaintAppearance {
  enum class Mode : std::uint8_t { light, dark, system };
  std::string theme_id;
  std::optional<std::string> light_background;
  std::optional<std::string> dark_background;
  std::optional<std::string> token_css;
  Mode mode = Mode::system;
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kPopWindowLabel = "pop";

// The appearance a window opens with, from the application state's snapshot.
[[nodiscard]] std::optional<FirstPaintAppearance> first_paint_appearance(const std::optional<FirstPaint>& snapshot);

[[nodiscard]] std::string appearance_init_script(const std::optional<FirstPaintAppearance>& appearance);

// A ground colour text (ground_color_from_text: "#rgb", "#rrggbb" or
// "#rrggbbaa" within Unicode white space) as 0xRRGGBBAA.
[[nodiscard]] std::optional<std::uint32_t> background_text_rgba(std::string_view text);

// The background colour: the appearance's own text for the chosen mode, else
// its theme's built-in colour ("basic" for unknown themes or no appearance).
[[nodiscard]] std::uint32_t window_background_rgba(const std::optional<FirstPaintAppearance>& appearance,
                                                   bool system_dark);

[[nodiscard]] platform::WindowLook main_window_look(const std::optional<FirstPaintAppearance>& appearance,
                                                   bool system_dark);
[[nodiscard]] platform::WindowLook pop_window_look(const std::optional<FirstPaintAppearance>& appearance,
                                                  bool system_dark);

}  // namespace quillory::desktop
