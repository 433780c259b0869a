/*
 * Writes a Tag as one JSON object, its keys in the order of the calls below.
 */
#include "core/store/records/tag_record.h"

namespace quillory {

void json_write(JsonWriter& w, const Tag& tag) {
  w.begin_object()
      .field("id", tag.id)
      .field("name", tag.name)
      .field("color", tag.color)
      .field("createdAt", tag.created_at)
      .end_object();
}

std::string export_tag_write_json(const Tag& tag) { return json_to_string(tag); }

}  // namespace quillory
