// The stack fields that sync carries, each stored with the stamp of its last
// change: written the same way by a local edit and by a merge of another PC's
// version.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/sql_value.h"

namespace quillory {

enum class StackStampedField : std::uint8_t { name, color, theme, view, claude };

// Sets the field's column to `value` and its `_stamp` column to `stamp` (a
// stamp's column text, or NULL). Inside the caller's write transaction;
// `busy` or `db`.
[[nodiscard]] Status stack_set_field(Connection& conn, std::string_view stack_id, StackStampedField field,
                                     const SqlValue& value, const SqlValue& stamp);

}  // namespace quillory
