/*
 * Renders stream rows, attachments and detections as JSON objects; the order of the chained field
 * calls is the key order, which the exact-text tests pin, so moving a call changes the output.
 */
#include "desktop/payloads/answers/data_model_records.h"

#include "core/hints/hints_json.h"

namespace quillory {

void json_write(JsonWriter& w, const StreamRow& v) {
  w.begin_object()
      .field("id", v.id)
      .field("createdAt", v.created_at)
      .field("pinned", v.pinned)
      .field("kind", v.kind)
      .field("color", v.color)
      .end_object();
}

void json_write(JsonWriter& w, const Attachment& v) {
  w.begin_object()
      .field("hash", v.hash)
      .field("mime", v.mime)
      .field("bytes", v.bytes)
      .field("createdAt", v.created_at)
      .end_object();
}

void json_write(JsonWriter& w, const Detection& v) {
  w.begin_object().field("kind", v.kind).field("hints", v.hints).end_object();
}

}  // namespace quillory
