// The portable asset name rule.
#include "core/themes/package/theme_package.h"

#include <algorithm>
#include <array>

namespace quillory {
namespace {

// Windows reserves these stems whatever extension follows, so "con.png" or "com1.webp" could not
// be created there. Comparing lower case is enough because the caller has already refused capital
// letters. "com0" and "com10" are not matched.
bool is_device_name(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  if (std::ranges::find(kPlain, stem) != kPlain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

bool theme_asset_name_is_valid(std::string_view name) {
  if (name == "preview.png") return true;
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view folder = name.substr(0, slash);
  // Only the first slash splits the name. In "images/a/b.png" the file part is "a/b.png", and the
  // character check below refuses its slash, so folders cannot nest.
  const std::string_view file = name.substr(slash + 1);
  if (file.empty() || file.size() > 120 || file[0] == '.') return false;
  const bool allowed = std::ranges::all_of(file, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
  });
  // Exactly one dot means "a.min.png" is refused, and the find below cannot miss.
  if (!allowed || std::ranges::count(file, '.') != 1) return false;
  const std::size_t dot = file.find('.');
  const std::string_view stem = file.substr(0, dot);
  const std::string_view extension = file.substr(dot + 1);
  if (stem.empty() || is_device_name(stem)) return false;
  if (folder == "images") return extension == "png" || extension == "webp";
  if (folder == "fonts") return extension == "woff2";
  return false;
}

}  // namespace quillory
