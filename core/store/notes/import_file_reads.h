// Whether a file is one an import read: exports refuse to write over the
// user's own source files. One store read (the connection lock, no
// transaction); any thread of the blocking pool.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

// `path_key` is the file's file_path_key.
[[nodiscard]] Result<bool> store_read_is_import_source(const Store& store, std::string_view path_key);

}  // namespace quillory
