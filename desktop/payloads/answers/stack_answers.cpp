/*
 * Writes a stack list row, giving the core's `notes` member the key `count`.
 */
#include "desktop/payloads/answers/stack_answers.h"

namespace quillory {

void json_write(JsonWriter& w, const StackWithCount& v) {
  w.begin_object().field("stack", v.stack).field("count", v.notes).end_object();
}

}  // namespace quillory
