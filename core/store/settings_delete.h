// Removing a key's row from the settings table (settings_table.h has the
// reads and writes). A body on the caller's connection, under the store's
// connection lock, inside the caller's write transaction.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Deletes the key's row; nothing happens when there is none.
[[nodiscard]] Status settings_delete(Connection& conn, std::string_view key);

}  // namespace quillory
