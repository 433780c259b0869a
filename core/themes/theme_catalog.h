// Which catalogue themes the user has added, as the settings table holds them.
// The rules it applies are core/themes/ids/theme_ids.h.
// A body: the caller's connection, any thread.
#pragma once

#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// The ids in settings key "catalog_themes" (a JSON array) that name built-in
// themes other than the five core ones, in stored order. A missing setting or
// one that is not an array answers an empty list; only the database can fail.
[[nodiscard]] Result<std::vector<std::string>> theme_catalog_installed(Connection& conn);

}  // namespace quillory
