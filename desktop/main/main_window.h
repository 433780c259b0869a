// The main window: the page in its main mode in the one window labelled
// "main", frameless, 1180 x 760, at least 900 x 600, titled "Quillory".
// Made by code when first asked for; a later request shows, restores and
// focuses the window that exists. Its first-paint appearance reaches the
// page as the frozen global __QUILLORY_APPEARANCE__ and paints the window's
// background, so the first frame is already in the user's theme.
// The pure helpers are any-thread; main_window_show_or_create is main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/platform/gtk/gtk_shell.h"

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

[[nodiscard]] std::string appearance_init_script(const std::optional<FirstPaintAppearance>& appearance);

// "#rgb", "#rrggbb" or "#rrggbbaa" (after trimming white space) as 0xRRGGBBAA.
[[nodiscard]] std::optional<std::uint32_t> background_text_rgba(std::string_view text);

// The background colour: the appearance's own text for the chosen mode, else
// its theme's built-in colour ("basic" for unknown themes or no appearance).
[[nodiscard]] std::uint32_t window_background_rgba(const std::optional<FirstPaintAppearance>& appearance,
                                                   bool system_dark);

[[nodiscard]] platform::gtk::WindowSettings main_window_settings(const std::optional<FirstPaintAppearance>& appearance,
                                                         bool system_dark);

// Shows, restores and focuses the main window, making it first when there is
// none. False when it could not be made.
[[nodiscard]] bool main_window_show_or_create(platform::gtk::GtkShell& shell,
                                              const std::optional<FirstPaintAppearance>& appearance);

}  // namespace quillory::desktop
