/*
 * Builds the descriptions from which the main and Pop windows are created. first_paint_appearance
 * converts a stored snapshot, page_window_look turns the result into a start script and a
 * background colour, and main_window_look and pop_window_look add their own page, size and flags.
 * Without a snapshot the script carries nulls, and the colour comes from the first table row and
 * the system's dark setting.
 */
#include "desktop/windows/window_look.h"

#include <array>

#include "core/json/json_writer.h"
#include "desktop/payloads/answers/ground_color.h"

namespace quillory::desktop {

namespace {

struct ThemeBackground {
  std::string_view id;
  std::uint32_t light;
  std::uint32_t dark;
};

// Colours are packed as in background_text_rgba, red highest and alpha lowest. The first row is
// the fallback for unknown ids and must stay first. The count is part of the type: a row too many
// does not compile, while a row too few leaves a zeroed one at the end.
constexpr std::array<ThemeBackground, 22> kThemeBackgrounds{{
    {"basic", 0xf3f3f5ff, 0x141519ff},      {"sticky", 0xefe6d3ff, 0x2b2119ff},    {"jotter", 0xfff8e7ff, 0x1c1511ff},
    {"admiral", 0xd5d9e0ff, 0x04070fff},    {"bubble", 0xf3f7fbff, 0x12162aff},    {"starship", 0xf2ede4ff, 0x000000ff},
    {"halftone", 0xffffffff, 0x000000ff},   {"comic", 0xf6efdcff, 0x151a2bff},     {"terminal", 0xe3e9e1ff, 0x050806ff},
    {"blueprint", 0xe9f0f7ff, 0x0a2c50ff},  {"receipt", 0xcfc9bbff, 0x141210ff},   {"snapshot", 0xd8c9abff, 0x241d18ff},
    {"chalkboard", 0xdde3d8ff, 0x1e352cff}, {"zine", 0xe4e1d8ff, 0x131210ff},      {"arcade", 0xc3ce9bff, 0x0d0b1aff},
    {"legalpad", 0xd9cfb4ff, 0x1b1c1fff},   {"newsprint", 0xd9d4c7ff, 0x101216ff}, {"frosted", 0xe8ecf4ff, 0x12141cff},
    {"torn", 0xcdc6b7ff, 0x131210ff},       {"notepad", 0xffffffff, 0x1f2028ff},   {"glassy", 0xe9ecfbff, 0x0a0c16ff},
    {"orbit", 0xe9f1f6ff, 0x04101dff},
}};

const ThemeBackground& theme_background(std::string_view id) {
  for (const auto& t : kThemeBackgrounds) {
    if (t.id == id) return t;
  }
  return kThemeBackgrounds[0];
}

std::string_view mode_name(FirstPaintAppearance::Mode m) {
  switch (m) {
    case FirstPaintAppearance::Mode::light:
      return "light";
    case FirstPaintAppearance::Mode::dark:
      return "dark";
    case FirstPaintAppearance::Mode::system:
      return "system";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new mode is not handled.
  return "system";
}

}  // namespace

std::string appearance_init_script(const std::optional<FirstPaintAppearance>& appearance) {
  // Mode and theme are written as null when there is no appearance, so the page finds both keys
  // either way; tokenCss is left out unless it is set. JSON strings keep a quote in a value from
  // ending the script's literal.
  JsonWriter mode;
  JsonWriter theme;
  if (appearance) {
    mode.string(mode_name(appearance->mode));
    theme.string(appearance->theme_id);
  } else {
    mode.null();
    theme.null();
  }
  // A property defined with a value alone is neither writable nor configurable, and the freeze
  // fixes its fields, so later scripts can read the appearance but not replace it.
  std::string script = "Object.defineProperty(window,'__QUILLORY_APPEARANCE__',{value:Object.freeze({mode:" +
                       mode.take() + ",theme:" + theme.take();
  if (appearance && appearance->token_css) {
    JsonWriter css;
    css.string(*appearance->token_css);
    script += ",tokenCss:" + css.take();
  }
  script += "})});";
  return script;
}

std::optional<std::uint32_t> background_text_rgba(std::string_view text) {
  const auto color = ground_color_from_text(text);
  if (!color) return std::nullopt;
  // Channels are widened before shifting, so the shift by 24 stays in unsigned arithmetic. Red
  // 0x14, green 0x15, blue 0x19 and alpha 0xff give 0x141519ff.
  return (std::uint32_t{color->red} << 24) | (std::uint32_t{color->green} << 16) | (std::uint32_t{color->blue} << 8) |
         color->alpha;
}

std::uint32_t window_background_rgba(const std::optional<FirstPaintAppearance>& appearance, bool system_dark) {
  bool dark = system_dark;
  // A fixed light or dark mode overrides the system's setting; system mode and a missing
  // appearance follow it.
  if (appearance && appearance->mode != FirstPaintAppearance::Mode::system) {
    dark = appearance->mode == FirstPaintAppearance::Mode::dark;
  }
  if (appearance) {
    const auto& text = dark ? appearance->dark_background : appearance->light_background;
    // The snapshot's own colour comes first. If it is absent or its text cannot be read, the table
    // row of the same theme is used with the same choice of light or dark.
    if (text) {
      if (auto rgba = background_text_rgba(*text)) return *rgba;
    }
  }
  const ThemeBackground& row = theme_background(appearance ? std::string_view(appearance->theme_id) : "basic");
  return dark ? row.dark : row.light;
}

std::optional<FirstPaintAppearance> first_paint_appearance(const std::optional<FirstPaint>& snapshot) {
  if (!snapshot) return std::nullopt;
  FirstPaintAppearance a;
  a.theme_id = snapshot->theme;
  a.token_css = snapshot->token_css;
  a.light_background = snapshot->ground.light;
  a.dark_background = snapshot->ground.dark;
  // A mode that is neither light nor dark becomes system.
  a.mode = snapshot->mode == ThemeMode::light  ? FirstPaintAppearance::Mode::light
           : snapshot->mode == ThemeMode::dark ? FirstPaintAppearance::Mode::dark
                                               : FirstPaintAppearance::Mode::system;
  return a;
}

namespace {

// What every window of the page shares: its first-paint script and background.
platform::WindowLook page_window_look(std::string_view label, const std::optional<FirstPaintAppearance>& appearance,
                                      bool system_dark) {
  platform::WindowLook look;
  look.label = std::string(label);
  look.init_scripts.push_back(appearance_init_script(appearance));
  look.background_rgba = window_background_rgba(appearance, system_dark);
  return look;
}

}  // namespace

platform::WindowLook main_window_look(const std::optional<FirstPaintAppearance>& appearance, bool system_dark) {
  platform::WindowLook look = page_window_look(kMainWindowLabel, appearance, system_dark);
  look.page_path = "index.html";
  look.title = "Quillory";
  // The opening size, which a saved size replaces in placement_restore. The minimum below equals
  // the logical floor in placement_reach_target, so the two should change together.
  look.width = 1180;
  look.height = 760;
  // Without a system frame there is no frame to add to the page's minimum.
  look.min_size = std::make_pair(900, 600);
  return look;
}

platform::WindowLook pop_window_look(const std::optional<FirstPaintAppearance>& appearance, bool system_dark) {
  platform::WindowLook look = page_window_look(kPopWindowLabel, appearance, system_dark);
  look.page_path = "index.html?w=pop";
  look.title = "Pop a note";
  // Must agree with kPopLogicalWidth and kPopLogicalHeight, from which pop_size_on works out the
  // size used for centring; a different size here would put the window off centre.
  look.width = 560;
  look.height = 300;
  look.resizable = false;
  look.decorated = false;
  look.keep_above = true;
  look.skip_taskbar = true;
  return look;
}

}  // namespace quillory::desktop
