// Appearance settings: the theme, light/dark/system mode, whether each stack
// may wear its own theme, layout density, motion, and the paper colour new
// notes get. Stored as one JSON object under settings key "appearance";
// members another version wrote survive every patch.
//
// Reading never asks whether the theme is installed: a well-formed id that
// names no theme on this PC is answered unchanged, and a damaged member reads
// as its default. A patch that sets a theme accepts only a core theme, a theme
// installed in the themes folder, or a catalogue theme the user has added.
// appearance_settings_read is pure; the getter and the patch take the store's
// connection lock themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/json_patch.h"
#include "core/json/store_enums.h"
#include "core/json/value/json_value.h"
#include "core/settings/settings_enums.h"

namespace quillory {

class Store;

inline constexpr std::string_view kDefaultThemeId = "basic";

struct AppearanceSettings {
  std::string theme{kDefaultThemeId};  // a theme id
  ThemeMode mode = ThemeMode::system;
  bool theme_per_stack = false;
  Density density = Density::comfortable;
  bool motion = true;
  std::optional<PaperColor> default_paper;  // none: new notes get no paper colour

  bool operator==(const AppearanceSettings&) const = default;
};

// A partial change; an empty member asks for no change.
struct AppearanceSettingsPatch {
  std::optional<std::string> theme;
  std::optional<ThemeMode> mode;
  std::optional<bool> theme_per_stack;
  std::optional<Density> density;
  std::optional<bool> motion;
  std::optional<Patch<PaperColor>> default_paper;

  bool operator==(const AppearanceSettingsPatch&) const = default;
};

// The record a stored "appearance" value stands for; it cannot fail. The
// retired ids "polaroid" and "liquidglass" read as "snapshot" and "glassy".
[[nodiscard]] AppearanceSettings appearance_settings_read(const nlohmann::json& stored);

[[nodiscard]] Result<AppearanceSettings> appearance_settings_get(const Store& store);

// Applies a patch in one write transaction and answers the record read back
// from the written object. A theme that is neither a core theme, nor
// installed, nor an added catalogue theme is `invalid_input` "that theme is
// not installed", and nothing is written.
[[nodiscard]] Result<AppearanceSettings> appearance_settings_set(const Store& store,
                                                                 const AppearanceSettingsPatch& patch);

}  // namespace quillory
