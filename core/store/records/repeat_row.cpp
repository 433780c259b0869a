/*
 * Reads a note's repeat rule from a row, passing on index errors and answering empty for unusable
 * text.
 */
#include "core/store/records/repeat_row.h"

#include "core/hints/repeat.h"

namespace quillory {

SqlResult<std::optional<Repeat>> repeat_from_row(const Row& row, int column) {
  QUILLORY_TRY_ASSIGN(auto text, row.lenient_text(column));
  if (!text) return std::optional<Repeat>();
  return repeat_from_json(*text);
}

}  // namespace quillory
