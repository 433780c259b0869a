/*
 * Decides whether a dialog answer is an acceptable export destination and builds the path to save
 * at from the checked folder and the file name.
 */
#include "desktop/commands/rich_export/rich_export_path.h"

#include <algorithm>
#include <string>

#include "desktop/app/dialog_path.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

std::optional<std::string_view> export_name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // "Report.pdf.txt" gives "txt", while ".html" gives none because its only dot is at index 0.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::filesystem::path> rich_export_destination(std::string_view answer, std::string_view format) {
  const auto local = dialog_path_to_local(answer);
  if (!local) return std::nullopt;
  const std::filesystem::path path(*local);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const auto folder = check_user_path(path.parent_path().string());
  if (!folder) return std::nullopt;
  const auto extension = export_name_extension(name);
  // The sizes are compared first because std::equal reads as many characters from the format as
  // the extension has. Just the name's ASCII letters are lowered, so the format must already be
  // lower case.
  if (!extension || extension->size() != format.size() ||
      !std::equal(extension->begin(), extension->end(), format.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
      })) {
    return std::nullopt;
  }
  return *folder / name;
}

}  // namespace quillory::desktop
