#include "desktop/commands/capture_file_read.h"

#include "desktop/commands/import/user_text_file.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

Answer<std::string> capture_text_file_read(std::string_view path) {
  // A name that only begins with its one dot (".txt") has no extension.
  if (!check_user_path(path) || !path_has_txt_extension(std::filesystem::path(path))) {
    return std::unexpected(command_error_new("import_file", "Choose a local text file."));
  }
  auto read = user_text_file_read(path, kUserTextFileMaxBytes);
  if (!read) return std::unexpected(command_error_new("import_file", "Quillory could not read that file."));
  return std::move(read->text);
}

}  // namespace quillory::desktop
