// The answer of the link title commands: whether link titles are on and the
// title of a note's link.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <optional>
#include <string>

#include "core/json/json_writer.h"

namespace quillory {

struct LinkTitleAnswer {
  bool enabled = false;  // link titles are switched on
  std::optional<std::string> title;
};

void json_write(JsonWriter& w, const LinkTitleAnswer& v);

}  // namespace quillory
