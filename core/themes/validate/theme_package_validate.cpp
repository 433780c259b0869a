// The validation order.
#include "core/themes/validate/theme_package_validate.h"

#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/contract/theme_contract.h"
#include "core/themes/contrast/theme_contrast.h"
#include "core/themes/css/theme_css_budget.h"
#include "core/themes/css/theme_css_compile.h"
#include "core/themes/css/theme_css_rules.h"
#include "core/themes/package/theme_asset_check.h"
#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/package/theme_picture_size.h"

namespace quillory {
namespace {

// Looks up one mode's ground colour. A missing token gives nullopt, not an empty string, so a
// theme without one stays distinguishable.
std::optional<std::string> ground(const std::map<std::string, std::string>& tokens) {
  const auto it = tokens.find("--ground");
  if (it == tokens.end()) return std::nullopt;
  return it->second;
}

}  // namespace

Result<ValidatedTheme> theme_package_validate(const ThemePackage& package) {
  const ThemeManifest& manifest = package.manifest;
  QUILLORY_TRY(theme_manifest_check(manifest));
  // The manifest is measured as this program writes it back out, so the limit and the total below
  // do not depend on the spacing of the file it came from.
  const std::size_t encoded = theme_manifest_write_json(manifest).size();
  if (encoded > kThemeMaxManifestBytes) return fail(CoreError::invalid_input("theme.json exceeds 64 KB."));
  if (package.css.size() > kThemeMaxCssBytes) return fail(CoreError::invalid_input("theme.css exceeds 256 KB."));
  if (package.assets.size() > kThemeMaxAssets) {
    return fail(CoreError::invalid_input("A theme may contain at most 128 assets."));
  }
  // The sum is tested before each asset's content is, so the asset that crosses the limit is never
  // decoded.
  std::size_t total = encoded + package.css.size();
  for (const auto& [name, bytes] : package.assets) {
    total += bytes.size();
    if (total > kThemeMaxExpandedBytes) {
      return fail(CoreError::invalid_input("The expanded theme package exceeds 32 MB."));
    }
    QUILLORY_TRY(theme_asset_validate(name, bytes));
  }
  // The tokens go in front of the sheet in the budget, in the contrast check and in the result, so
  // what is checked has the same order as what is returned.
  const std::string tokens = theme_tokens_css(manifest);
  // Only the contract is skipped for a copy of a built-in.
  if (!package_is_builtin_copy(package)) {
    QUILLORY_TRY(theme_contract_check(manifest.id, package.css, package.assets));
  }
  // The budget reads theme.json's tokens with the sheet: the card shadow token
  // is drawn on every card, wherever it is given. A copy of a built-in sheet
  // is held to it too, as its theme.json may carry tokens of its own.
  QUILLORY_TRY_ASSIGN(auto rules, theme_css_parse_rules_lenient(tokens + package.css));
  ThemePictureSizes pictures;
  for (const auto& [name, bytes] : package.assets) {
    // Files outside images/, and those whose pixel size cannot be read, get no entry in the map.
    if (const auto pixels = theme_picture_pixels(bytes); pixels && name.starts_with("images/")) pictures[name] = *pixels;
  }
  if (auto over = theme_css_budget_breach(rules, pictures)) return fail(CoreError::invalid_input(std::string(*over)));
  const std::vector<ContrastFailure> failures = theme_contrast_check(manifest.id, tokens + package.css);
  if (!failures.empty()) return fail(CoreError::invalid_input(contrast_failure_message(failures)));
  // The css member stays empty until the compile succeeds; a failure there returns before the
  // theme does.
  ValidatedTheme theme{{}, ground(manifest.tokens.light), ground(manifest.tokens.dark)};
  // Only the package's own sheet is compiled; the token blocks are prepended as generated.
  QUILLORY_TRY_ASSIGN(std::string compiled, theme_css_compile_assets(manifest.id, package.css));
  theme.css = tokens + compiled;
  return theme;
}

}  // namespace quillory
