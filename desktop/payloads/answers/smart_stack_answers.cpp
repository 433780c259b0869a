/*
 * Writes smart stacks through the core's stored-form writer, and smart stack pages field by field.
 */
#include "desktop/payloads/answers/smart_stack_answers.h"

#include <optional>
#include <string>

namespace quillory {

void json_write(JsonWriter& w, const SmartStack& v) {
  std::string text;
  // With the stamp empty, the stored form carries no stamp key and can go to the page unchanged.
  smart_stack_write_json(smart_stacks::Stored{.stack = v, .stamp = std::nullopt}, text);
  w.raw(text);
}

void json_write(JsonWriter& w, const SmartStackIndex& v) {
  w.begin_object()
      .field("rows", v.rows)
      .field("stackCount", v.stack_count)
      .field("filteredCount", v.filtered_count)
      .field("filters", v.filters)
      .end_object();
}

}  // namespace quillory
