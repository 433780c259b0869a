/*
 * Writes a Body as a JSON object through a streaming writer, in the fixed key order of the calls,
 * and returns the same form as a string.
 */
#include "core/store/records/body_record.h"

namespace quillory {

void json_write(JsonWriter& w, const Body& body) {
  w.begin_object()
      .field("noteId", body.note_id)
      .field("html", body.html)
      .field("plainText", body.plain_text)
      .field("wordCount", body.word_count)
      .field("bodyHash", body.body_hash)
      .field("attachmentRefs", body.attachment_refs)
      .field("expected", body.expected)
      .end_object();
}

std::string export_body_write_json(const Body& body) { return json_to_string(body); }

}  // namespace quillory
