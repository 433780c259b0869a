// Tag: a named label that notes share. Names are unique without regard to the
// case of ASCII letters; the colour is one of the paper colours or none.
// JSON (export bundle, and the page's form): {"id","name","color","createdAt"}
// compact, colour null when absent.
#pragma once

#include <optional>
#include <string>

#include "core/json/json_writer.h"
#include "core/json/store_enums.h"
#include "core/time/time.h"

namespace quillory {

struct Tag {
  std::string id;
  std::string name;
  std::optional<PaperColor> color;
  Timestamp created_at{};

  bool operator==(const Tag&) const = default;
};

void json_write(JsonWriter& w, const Tag& tag);
[[nodiscard]] std::string export_tag_write_json(const Tag& tag);

}  // namespace quillory
