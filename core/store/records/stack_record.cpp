/*
 * Writes a Stack as a JSON object in a fixed key order, with its filters nested through their own
 * writer, and exports it as text.
 */
#include "core/store/records/stack_record.h"

namespace quillory {

void json_write(JsonWriter& w, const Stack& stack) {
  w.begin_object()
      .field("id", stack.id)
      .field("name", stack.name)
      .field("color", stack.color)
      .field("sort", stack.sort)
      .field("theme", stack.theme)
      .field("view", stack.view)
      .field("sync", stack.sync)
      .field("filters", stack.filters)
      .field("claude", stack.claude)
      .field("archivedAt", stack.archived_at)
      .field("createdAt", stack.created_at)
      .field("modifiedAt", stack.modified_at)
      .end_object();
}

// Unlike notes and bodies, a stack is exported in the indented layout.
std::string export_stack_write_json(const Stack& stack) { return json_to_string(stack, JsonLayout::pretty); }

}  // namespace quillory
