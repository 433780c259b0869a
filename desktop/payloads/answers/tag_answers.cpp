/*
 * Writes a tag row as JSON, with `notes` sent as `count`.
 */
#include "desktop/payloads/answers/tag_answers.h"

namespace quillory {

void json_write(JsonWriter& w, const TagWithCount& v) {
  w.begin_object().field("tag", v.tag).field("count", v.notes).end_object();
}

}  // namespace quillory
