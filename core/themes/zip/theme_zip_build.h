// The theme ZIP an export writes: theme.json (canonical encoding), theme.css,
// then every asset in path order, each deflated with the date 1980-01-01
// 00:00, Unix mode 0100644 and no ZIP64, so that the same theme always gives
// the same bytes. Built in memory. Pure apart from allocation; any thread.
#pragma once

#include <string>

#include "core/errors/errors.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

[[nodiscard]] Result<std::string> theme_zip_build(const ThemePackage& package);

}  // namespace quillory
