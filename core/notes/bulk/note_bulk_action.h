// NoteBulkAction: the one change a bulk action applies to every chosen note,
// as the store takes it. Four variants, in this order: pin or unpin, set or
// clear the paper colour, add tags by name, move to another stack.
//
// Plain values with no behaviour; the page's argument reader builds them and
// note_bulk.h judges their content. Header-only so the reader can share them
// without linking the store.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/store_enums.h"

namespace quillory {

struct NoteBulkPin {
  bool pinned = false;
  bool operator==(const NoteBulkPin&) const = default;
};
struct NoteBulkColor {
  std::optional<PaperColor> color;  // none clears the colour
  bool operator==(const NoteBulkColor&) const = default;
};
struct NoteBulkAddTags {
  std::vector<std::string> names;
  bool operator==(const NoteBulkAddTags&) const = default;
};
struct NoteBulkMove {
  std::string stack_id;
  bool operator==(const NoteBulkMove&) const = default;
};

using NoteBulkAction = std::variant<NoteBulkPin, NoteBulkColor, NoteBulkAddTags, NoteBulkMove>;

}  // namespace quillory
