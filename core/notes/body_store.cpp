#include "core/notes/body_store.h"

#include "core/notes/note_detection.h"
#include "core/store/notes/body_rows.h"
#include "core/store/notes/note_rows.h"

namespace quillory {

Status store_body_upsert(Connection& conn, std::string_view note_id, const PreparedBody& body) {
  return body_row_upsert(conn, note_id,
                         BodyRowValues{.html = body.html,
                                       .plain_text = body.plain_text,
                                       .word_count = body.word_count,
                                       .body_hash = body.body_hash,
                                       .attachment_refs = body.attachment_refs});
}

Result<PreparedBody> store_body_write(Connection& conn, std::string_view note_id, std::string_view html,
                                      BodyPrepareOptions options) {
  QUILLORY_TRY_ASSIGN(auto body, body_prepare(conn, html, options));
  QUILLORY_TRY(store_body_upsert(conn, note_id, body));
  return body;
}

Status store_note_after_body_change(Connection& conn, std::string_view note_id, const PreparedBody& body) {
  QUILLORY_TRY_ASSIGN(auto source, note_kind_source(conn, note_id));
  return store_note_set_hints(conn, note_id, source == KindSource::manual, body);
}

}  // namespace quillory
