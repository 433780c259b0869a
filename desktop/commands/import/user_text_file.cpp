#include "desktop/commands/import/user_text_file.h"

#include "core/import/text_file_read.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

Answer<FileText> user_text_file_read(std::string_view path_text, std::uint64_t bound) {
  const auto path = check_user_path(path_text);
  if (!path) return std::unexpected(command_error_from_core(CoreError(ErrorCode::import_file)));
  // The bounded reader looks at the path as given, so a link on it is refused
  // rather than followed to wherever check_user_path resolved it.
  auto read = import_read_text_file_bounded(std::filesystem::path(path_text), bound);
  if (!read) return std::unexpected(command_error_from_core(read.error()));
  return FileText{.text = std::move(read->text), .encoding = std::string(read->encoding)};
}

}  // namespace quillory::desktop
