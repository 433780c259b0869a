// Theme id rule, built-in themes and the installed-theme tests.
#include "core/themes/ids/theme_ids.h"

#include <algorithm>
#include <string>

#include <sys/stat.h>

namespace quillory {

bool theme_id_is_valid(std::string_view id) {
  // The empty test has to come first, since front() and back() on an empty view are undefined.
  if (id.empty() || id.size() > 40) return false;
  if (id.front() < 'a' || id.front() > 'z' || id.back() == '-') return false;
  // The test goes byte by byte, so every byte of a multi-byte UTF-8 character fails it.
  return std::ranges::all_of(id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool theme_is_builtin(std::string_view id) { return std::ranges::find(kBuiltinThemeIds, id) != kBuiltinThemeIds.end(); }

bool theme_is_core(std::string_view id) { return std::ranges::find(kCoreThemeIds, id) != kCoreThemeIds.end(); }

bool theme_id_is_reserved(std::string_view id) {
  return theme_is_builtin(id) || id == "polaroid" || id == "liquidglass";
}

bool theme_is_installed(const std::filesystem::path& themes_dir, std::string_view id) {
  if (!theme_id_is_valid(id) || theme_id_is_reserved(id)) return false;
  // stat follows links, so a linked folder or a linked theme.css counts, while a dangling link
  // makes the call fail.
  struct stat st {};
  return ::stat((themes_dir / std::string(id) / "theme.css").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> theme_catalog_ids(const std::optional<nlohmann::json>& stored) {
  std::vector<std::string> ids;
  if (!stored || !stored->is_array()) return ids;
  // Walking the built-in list instead of the stored one gives the order and drops duplicates:
  // ["orbit", "comic", "orbit"] answers comic, then orbit.
  for (const std::string_view id : kBuiltinThemeIds) {
    if (theme_is_core(id)) continue;
    const bool added = std::ranges::any_of(*stored, [&](const nlohmann::json& element) {
      // is_string guards get_ref, which throws when the element holds another type.
      return element.is_string() && element.get_ref<const std::string&>() == id;
    });
    if (added) ids.emplace_back(id);
  }
  return ids;
}

}  // namespace quillory
