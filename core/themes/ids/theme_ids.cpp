// Theme id rule, built-in themes and the installed-theme tests.
#include "core/themes/ids/theme_ids.h"

#include <algorithm>
#include <system_error>

namespace quillory {

bool theme_id_is_valid(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  if (id.front() < 'a' || id.front() > 'z' || id.back() == '-') return false;
  return std::ranges::all_of(id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool theme_is_builtin(std::string_view id) { return std::ranges::find(kBuiltinThemeIds, id) != kBuiltinThemeIds.end(); }

bool theme_is_core(std::string_view id) { return std::ranges::find(kCoreThemeIds, id) != kCoreThemeIds.end(); }

bool theme_is_installed_folder(const std::filesystem::path& themes_dir, std::string_view id) {
  if (!theme_id_is_valid(id) || theme_is_builtin(id)) return false;
  std::error_code ec;
  return std::filesystem::exists(themes_dir / std::string(id) / "theme.css", ec);
}

std::vector<std::string> theme_catalog_ids(const std::optional<nlohmann::json>& stored) {
  std::vector<std::string> ids;
  if (!stored || !stored->is_array()) return ids;
  for (const auto& element : *stored) {
    if (!element.is_string()) continue;
    const auto& id = element.get_ref<const std::string&>();
    if (theme_is_builtin(id) && !theme_is_core(id)) ids.push_back(id);
  }
  return ids;
}

}  // namespace quillory
