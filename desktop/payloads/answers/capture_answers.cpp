/*
 * Turns a capture's detection into one JSON object; the order of the field calls is the order of
 * the keys.
 */
#include "desktop/payloads/answers/capture_answers.h"

namespace quillory {

void json_write(JsonWriter& w, const CaptureDetection& v) {
  w.begin_object()
      .field("kind", v.kind)
      .field("suggestVault", v.suggestVault)
      .field("tags", v.tags)
      .end_object();
}

}  // namespace quillory
