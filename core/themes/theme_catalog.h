// Which catalogue themes the user has added, as the settings table holds them
// ("catalog_themes", a JSON array of ids, and "catalog_themes_worn", true once
// the themes the appearance and the stacks wear have been added), and the
// only operations that change them. Each write is one BEGIN IMMEDIATE
// transaction, so concurrent adds and removes apply one after the other.
// The id rules are core/themes/ids/theme_ids.h. Blocking store work; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

// The added catalogue themes in built-in order; a missing or unreadable value
// is an empty catalogue. Only the database can fail.
[[nodiscard]] Result<std::vector<std::string>> theme_catalog_added(Connection& conn);

// The catalogue theme an id names ("polaroid" and "liquidglass" read as
// snapshot and glassy); none for a core built-in or any other id.
[[nodiscard]] std::optional<std::string> catalog_theme_id(std::string_view id);

// The catalogue theme of which the package is an unchanged copy, else none.
[[nodiscard]] std::optional<std::string> catalog_theme_of_package(const ThemePackage& package);

// "Legal pad", "Torn paper", otherwise the id with its first letter upper-cased.
[[nodiscard]] std::string theme_catalog_display_name(std::string_view id);

// Adds the catalogue themes the ids name that are not added yet; answers them
// in the order asked. Nothing is written when nothing is new.
[[nodiscard]] Result<std::vector<std::string>> theme_catalog_add(const Store& store,
                                                                 const std::vector<std::string>& ids);

// Whether the id (compared exactly) was added and is now removed.
[[nodiscard]] Result<bool> theme_catalog_remove(const Store& store, std::string_view id);

// Once per database: adds every catalogue theme the appearance settings or a
// stack (archived ones included) wear, then sets "catalog_themes_worn".
[[nodiscard]] Result<std::vector<std::string>> theme_catalog_add_worn(const Store& store);

}  // namespace quillory
