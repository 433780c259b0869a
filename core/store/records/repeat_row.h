// Reading a note's repeat column: NULL, a value of another type, text that is
// not valid UTF-8, or a stored rule that does not read (or lies outside its
// bounds) is no repeat. Only a column index outside the row is an error.
#pragma once

#include <optional>

#include "core/hints/repeat_rule.h"
#include "core/store/row.h"

namespace quillory {

[[nodiscard]] SqlResult<std::optional<Repeat>> repeat_from_row(const Row& row, int column);

}  // namespace quillory
