// Copy names that keep the picker's tiles apart.
#include "core/themes/installed/theme_shown_name.h"

#include "core/text/unicode.h"
#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/installed/themes_installed.h"

namespace quillory {
namespace {

// A manifest's name holds at most this many characters.
constexpr std::size_t kNameChars = 80;

// The first `chars` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == chars) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string theme_copy_name(std::string_view name, const std::set<std::string, std::less<>>& shown) {
  const std::string_view shown_as = text_trim_white_space(name);
  if (!shown.contains(shown_as)) return std::string(name);
  // One more candidate than there are shown names: one of them is free.
  for (std::size_t n = 1; n <= shown.size() + 1; ++n) {
    const std::string suffix = n == 1 ? " copy" : " copy " + std::to_string(n);
    const std::string_view base = text_trim_white_space(first_chars(shown_as, kNameChars - suffix.size()));
    std::string candidate = std::string(base) + suffix;
    if (!shown.contains(candidate)) return candidate;
  }
  return std::string(name);  // not reached
}

std::set<std::string, std::less<>> theme_shown_names(const std::filesystem::path& themes_dir,
                                                     std::optional<std::string_view> except) {
  std::set<std::string, std::less<>> names;
  for (const std::string_view id : kBuiltinThemeIds) names.insert(builtin_theme_name(id));
  for (const ThemeEntry& theme : themes_list_installed(themes_dir).themes) {
    if (except && theme.id == *except) continue;
    names.emplace(text_trim_white_space(theme.name));
  }
  return names;
}

std::string theme_install_name(const std::filesystem::path& themes_dir, std::string_view name,
                               std::optional<std::string_view> replaced) {
  return theme_copy_name(name, theme_shown_names(themes_dir, replaced));
}

}  // namespace quillory
