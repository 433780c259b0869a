/*
 * Writes the link title answer as one object, with a missing title as null.
 */
#include "desktop/payloads/answers/link_title_answers.h"

namespace quillory {

void json_write(JsonWriter& w, const LinkTitleAnswer& v) {
  w.begin_object().field("enabled", v.enabled).field("title", v.title).end_object();
}

}  // namespace quillory
