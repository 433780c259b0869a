// The one validation every theme package passes before it is installed,
// previewed, exported or served. The first failing check is the one
// sentence; nothing partial is returned. Pure (the built-in table aside, built
// once per process), any thread; decoding the assets is the slow part.
#pragma once

#include <optional>
#include <string>

#include "core/errors/errors.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

struct ValidatedTheme {
  std::string css;  // the token blocks, then the compiled style sheet
  std::optional<std::string> ground_light;
  std::optional<std::string> ground_dark;
};

[[nodiscard]] Result<ValidatedTheme> theme_package_validate(const ThemePackage& package);

}  // namespace quillory
