#include "desktop/commands/capture_file_read.h"

#include "desktop/commands/import/user_text_file.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

Answer<std::string> capture_text_file_read(std::string_view path) {
  const auto lower_ends_txt = [](std::string_view p) {
    if (p.size() < 4) return false;
    const auto ext = p.substr(p.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 't' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 't';
  };
  if (!check_user_path(path) || !lower_ends_txt(path)) {
    return std::unexpected(command_error_new("import_file", "Choose a local text file."));
  }
  auto read = user_text_file_read(path);
  if (!read) return std::unexpected(command_error_new("import_file", "Quillory could not read that file."));
  return std::move(read->text);
}

}  // namespace quillory::desktop
