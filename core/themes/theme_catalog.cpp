// The catalogue's settings values and their transactions.
#include "core/themes/theme_catalog.h"

#include <algorithm>
#include <set>

#include "core/store/settings_table.h"
#include "core/store/stacks/stack_rows.h"
#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/ids/theme_ids.h"

namespace quillory {
namespace {

constexpr std::string_view kCatalogKey = "catalog_themes";
constexpr std::string_view kWornKey = "catalog_themes_worn";

// Replaces the whole stored list, so the caller must have read the current one on the same
// connection in the same transaction. Otherwise an id added in between would be lost.
Status catalog_write(Connection& conn, const std::vector<std::string>& ids) {
  return settings_put_json(conn, kCatalogKey, nlohmann::json(ids).dump());
}

// Extends the catalogue on an open transaction's connection.
Result<std::vector<std::string>> catalog_extend(Connection& conn, const std::vector<std::string>& ids) {
  // The read drops entries that do not count, such as core ids and repeats, so the write below
  // also clears them from the table.
  QUILLORY_TRY_ASSIGN(std::vector<std::string> current, theme_catalog_added(conn));
  std::vector<std::string> added;
  for (const std::string& id : ids) {
    const auto c = catalog_theme_id(id);
    // Both searches use the mapped id: "polaroid" is skipped when snapshot is already stored, and
    // asking for zine twice adds it once.
    if (!c || std::ranges::find(current, *c) != current.end() || std::ranges::find(added, *c) != added.end()) continue;
    added.push_back(*c);
  }
  if (!added.empty()) {
    current.insert(current.end(), added.begin(), added.end());
    QUILLORY_TRY(catalog_write(conn, current));
  }
  return added;
}

}  // namespace

Result<std::vector<std::string>> theme_catalog_added(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto stored, settings_read_value(conn, kCatalogKey));
  return theme_catalog_ids(stored);
}

std::optional<std::string> catalog_theme_id(std::string_view id) {
  // The renames come before the built-in test because the old names are not built-in ids and would
  // be turned away by it.
  if (id == "liquidglass") id = "glassy";
  if (id == "polaroid") id = "snapshot";
  if (!theme_is_builtin(id) || theme_is_core(id)) return std::nullopt;
  return std::string(id);
}

std::optional<std::string> catalog_theme_of_package(const ThemePackage& package) {
  const auto c = catalog_theme_id(package.manifest.id);
  if (!c) return std::nullopt;
  const auto origin = builtin_copy_origin(package);
  // The sheet must come from the same theme the manifest id names. A copy of zine that calls
  // itself glassy gives none.
  return origin == c ? c : std::nullopt;
}

std::string theme_catalog_display_name(std::string_view id) { return builtin_theme_name(id); }

Result<std::vector<std::string>> theme_catalog_add(const Store& store, const std::vector<std::string>& ids) {
  return store_write(store, [&](Connection& conn) { return catalog_extend(conn, ids); });
}

Result<bool> theme_catalog_remove(const Store& store, std::string_view id) {
  return store_write(store, [&](Connection& conn) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(std::vector<std::string> current, theme_catalog_added(conn));
    // The id is not mapped first, so "polaroid" finds nothing even while snapshot is stored.
    const auto it = std::ranges::find(current, id);
    if (it == current.end()) return false;
    current.erase(it);
    QUILLORY_TRY(catalog_write(conn, current));
    return true;
  });
}

Result<std::vector<std::string>> theme_catalog_add_worn(const Store& store) {
  QUILLORY_TRY_ASSIGN(auto marker, store_read(store, [](Connection& c) { return settings_read_value(c, kWornKey); }));
  // Only a stored true ends the call here. A missing or different value lets the whole pass run.
  if (marker && *marker == true) return std::vector<std::string>{};
  QUILLORY_TRY_ASSIGN(auto appearance,
                      store_read(store, [](Connection& c) { return settings_read_object(c, "appearance"); }));
  QUILLORY_TRY_ASSIGN(auto stacks, store_stack_list(store, true));
  // The set merges themes worn more than once and sorts the ids as worn, before renaming. The
  // answer follows that order: liquidglass, orbit, terminal comes back as glassy, orbit, terminal.
  std::set<std::string> worn;
  if (const auto theme = appearance.find("theme"); theme != appearance.end() && theme->is_string()) {
    worn.insert(theme->get<std::string>());
  }
  for (const Stack& stack : stacks) {
    if (stack.theme) worn.insert(*stack.theme);
  }
  const std::vector<std::string> ids(worn.begin(), worn.end());
  return store_write(store, [&](Connection& conn) -> Result<std::vector<std::string>> {
    QUILLORY_TRY_ASSIGN(auto added, catalog_extend(conn, ids));
    // Set in the same transaction as the themes, so a failure leaves neither and a later call
    // tries again. It is set even when nothing was added.
    QUILLORY_TRY(settings_put_json(conn, kWornKey, "true"));
    return added;
  });
}

}  // namespace quillory
