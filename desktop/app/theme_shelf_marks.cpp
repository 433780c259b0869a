// Shelf marks and the shelf's store reads.
#include "desktop/app/theme_shelf_marks.h"

#include <algorithm>
#include <optional>

#include "core/errors/try.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/theme_catalog.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

// These strings go to the page as the "state" value, so changing one changes what the page
// receives. The switch has no default, which lets a compiler warn about a new enumerator; the last
// return covers a value outside the enum.
std::string_view shelf_theme_state_text(ShelfThemeState state) {
  switch (state) {
    case ShelfThemeState::built_in: return "builtIn";
    case ShelfThemeState::added: return "added";
    case ShelfThemeState::installed: return "installed";
    case ShelfThemeState::available: return "available";
  }
  return "available";
}

void json_write(JsonWriter& w, const ShelfTheme& v) {
  w.begin_object()
      .field("id", v.id)
      .field("name", v.name)
      .field("feel", v.feel)
      .field("bytes", v.bytes)
      .field("state", shelf_theme_state_text(v.state))
      .field("catalog", v.catalog)
      .end_object();
}

Answer<ThemesDirAndCatalog> state_themes_dir_and_catalog(AppState& app) {
  return app_read(app, [](const Store& s) -> Result<ThemesDirAndCatalog> {
    // A failed catalogue read returns its error here, so a caller never gets the folder paired
    // with an empty list that only looks like "nothing added".
    QUILLORY_TRY_ASSIGN(auto added, store_read(s, [](Connection& c) { return theme_catalog_added(c); }));
    return ThemesDirAndCatalog{store_themes_dir(s), std::move(added)};
  });
}

std::vector<ShelfTheme> theme_shelf_mark(const ThemesDirAndCatalog& have,
                                         const std::vector<theme_shelf::Entry>& entries) {
  std::vector<ShelfTheme> marked;
  marked.reserve(entries.size());
  for (const auto& entry : entries) {
    ShelfTheme theme{entry.id, entry.name, entry.feel, entry.bytes, ShelfThemeState::available, false};
    // The order decides. A catalogue theme that was not added stays available even if a folder
    // with its id exists, because the installed check is reached only by ids that are neither core
    // nor catalogue.
    if (theme_is_core(entry.id)) {
      theme.state = ShelfThemeState::built_in;
    } else if (std::optional<std::string> catalog = catalog_theme_id(entry.id)) {
      theme.catalog = true;
      // Looks for the id that catalog_theme_id returned, which may differ from the entry's own;
      // the marked theme still carries the entry's id.
      if (std::ranges::find(have.added, *catalog) != have.added.end()) theme.state = ShelfThemeState::added;
    } else if (theme_is_installed(have.themes_dir, entry.id)) {
      theme.state = ShelfThemeState::installed;
    }
    marked.push_back(std::move(theme));
  }
  return marked;
}

Answer<std::vector<ShelfTheme>> theme_shelf_marks(AppState& app, const std::vector<theme_shelf::Entry>& entries) {
  auto have = state_themes_dir_and_catalog(app);
  if (!have) return std::unexpected(std::move(have.error()));
  // The installed checks look at the folder after the store read has returned, so an install or
  // removal in between can already show in the marks.
  return theme_shelf_mark(*have, entries);
}

Answer<bool> state_theme_shelf_enabled(AppState& app) {
  return app_read(app, [](const Store& s) { return store_read_theme_shelf_enabled(s); });
}

Answer<bool> state_theme_shelf_set(AppState& app, bool enabled) {
  return app_write(app, {Area::settings}, [&](const Store& s) { return store_write_theme_shelf_enabled(s, enabled); });
}

}  // namespace quillory::desktop
