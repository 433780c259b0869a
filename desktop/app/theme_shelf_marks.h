// What this PC already has of each theme the shelf offers, so the page can
// show an add, install or no button, and the store reads the shelf commands
// make: the shelf switch, and the themes folder with the added catalogue
// themes read together.
//
// Blocking (the store slot's read side); run on the blocking pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_writer.h"
#include "core/settings/theme_shelf.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_state.h"

namespace quillory::desktop {

enum class ShelfThemeState : std::uint8_t { built_in, added, installed, available };

[[nodiscard]] std::string_view shelf_theme_state_text(ShelfThemeState state);  // "builtIn", ...

// One offered theme as the page gets it (keys id, name, feel, bytes, state,
// catalog in that order).
struct ShelfTheme {
  std::string id;
  std::string name;
  std::string feel;
  std::uint64_t bytes = 0;
  ShelfThemeState state = ShelfThemeState::available;
  bool catalog = false;  // a theme that ships in the program, shown once added

  bool operator==(const ShelfTheme&) const = default;
};

void json_write(JsonWriter& w, const ShelfTheme& v);

struct ThemesDirAndCatalog {
  std::filesystem::path themes_dir;
  std::vector<std::string> added;  // catalogue ids the user added
};

// Both under one read lock of the store slot.
[[nodiscard]] Answer<ThemesDirAndCatalog> state_themes_dir_and_catalog(AppState& app);

// The pure marking step over what was read.
[[nodiscard]] std::vector<ShelfTheme> theme_shelf_mark(const ThemesDirAndCatalog& have,
                                                       const std::vector<theme_shelf::Entry>& entries);

// Reads what this PC has and marks every entry, in the entries' order.
[[nodiscard]] Answer<std::vector<ShelfTheme>> theme_shelf_marks(AppState& app,
                                                                const std::vector<theme_shelf::Entry>& entries);

// The shelf switch: on unless stored as false.
[[nodiscard]] Answer<bool> state_theme_shelf_enabled(AppState& app);
// Saves the switch and answers the saved value; "data-changed" for settings.
[[nodiscard]] Answer<bool> state_theme_shelf_set(AppState& app, bool enabled);

}  // namespace quillory::desktop
