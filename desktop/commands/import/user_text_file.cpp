#include "desktop/commands/import/user_text_file.h"

#include "core/import/text_file_read.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

Answer<FileText> user_text_file_read(std::string_view path_text, std::optional<std::uint64_t> bound) {
  const auto path = check_user_path_resolved(path_text);
  if (!path) return std::unexpected(command_error_from_core(CoreError(ErrorCode::import_file)));
  // The file is read where its links led when it was checked, so a link the
  // user chose is followed only as far as the check looked; the reader refuses
  // a link found there (one put in place after the check).
  auto read = bound ? import_read_text_file_bounded(*path, *bound) : import_read_file_text(*path);
  if (!read) return std::unexpected(command_error_from_core(read.error()));
  return FileText{.text = std::move(read->text), .encoding = std::string(read->encoding)};
}

}  // namespace quillory::desktop
