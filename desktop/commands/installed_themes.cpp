/*
 * Builds the theme listing from two sources: the folders on disk and the catalogue ids recorded in
 * the store. The store is read first, for the folder path and the added ids, and a failure there
 * ends the call. The folders are then scanned outside that read, and each becomes either a theme
 * entry or a logged skip.
 */
#include "desktop/commands/installed_themes.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/store/store.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/theme_catalog.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogAppearance = "quillory_desktop_lib::commands::appearance";

std::vector<std::string> folder_names(const fs::path& themes_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(themes_dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Work files of theme operations start with "."; they are not themes.
    const auto name = it->path().filename().string();
    // An entry whose type cannot be read is passed over; the next increment resets `ec`, so the
    // scan goes on.
    if (name.starts_with('.') || !it->is_directory(ec)) continue;
    names.push_back(name);
  }
  // Directory iteration has no specified order, so sorting keeps the listing stable.
  std::ranges::sort(names);
  return names;
}

}  // namespace

Answer<InstalledThemes> appearance_installed_themes(AppState& app) {
  auto read = app_read(app, [](const Store& s) -> Result<std::pair<fs::path, std::vector<std::string>>> {
    QUILLORY_TRY_ASSIGN(auto added, store_read(s, [](Connection& c) { return theme_catalog_installed(c); }));
    return std::pair{store_themes_dir(s), std::move(added)};
  });
  if (!read) return std::unexpected(read.error());
  auto& [themes_dir, added] = *read;

  InstalledThemes out;
  for (auto& id : folder_names(themes_dir)) {
    if (theme_is_installed_folder(themes_dir, id)) {
      out.themes.push_back(ThemeEntry{id, id, {}, {}, std::nullopt, false});
      continue;
    }
    SkippedTheme skipped{id, "This folder is not a theme: it has no theme.css."};
    // Logged before the move below, which empties `skipped`.
    log_warn(kLogAppearance, "the theme in themes/" + skipped.id + " was not loaded: " + skipped.problem);
    out.skipped.push_back(std::move(skipped));
  }
  // Catalogue ids in the built-in order.
  for (std::string_view id : kBuiltinThemeIds) {
    // Looping over the built-in ids sets the order, lists a repeated id once and leaves out added
    // ids that are not built in.
    if (std::ranges::find(added, id) != added.end()) out.added.emplace_back(id);
  }
  return out;
}

}  // namespace quillory::desktop
