/*
 * Writes the removed notes page and the Trash outcome, each as one flat object.
 */
#include "desktop/payloads/answers/note_answers.h"

namespace quillory {

// The list goes out under "rows", not under its field name.
void json_write(JsonWriter& w, const RemovedNotes& v) {
  w.begin_object().field("rows", v.notes).field("total", v.total).end_object();
}

void json_write(JsonWriter& w, const TrashResult& v) {
  w.begin_object().field("count", v.count).field("purged", v.purged).end_object();
}

}  // namespace quillory
