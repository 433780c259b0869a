/*
 * Refuses paths by their text alone: the path is normalised first and its first component is then
 * compared with the kernel's folders, so ".." cannot hide one.
 */
#include "desktop/launch/user_path.h"

#include <array>

namespace quillory::desktop {

bool user_path_kind_ok(const std::filesystem::path& absolute) {
  if (!absolute.is_absolute()) return false;
  const std::filesystem::path normal = absolute.lexically_normal();
  auto it = normal.begin();
  if (it == normal.end()) return false;
  ++it;  // the root
  // The root folder itself passes.
  if (it == normal.end()) return true;
  static constexpr std::array<std::string_view, 3> kDevices = {"dev", "proc", "sys"};
  for (auto d : kDevices) {
    // Compares the whole component: /dev/null is refused, /devices/a.txt passes.
    if (it->native() == d) return false;
  }
  return true;
}

std::optional<std::filesystem::path> check_user_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  if (!user_path_kind_ok(normal)) return std::nullopt;
  return normal;
}

}  // namespace quillory::desktop
