/*
 * Turns the organization settings and hints into the objects the page reads. The hints answer
 * holds a list whose elements go through the single-hint writer, followed by the tendDue flag. The
 * key order is the order of the field calls, and the tests compare it exactly.
 */
#include "desktop/payloads/answers/organization_answers.h"

namespace quillory {

void json_write(JsonWriter& w, const OrganizationSettings& v) {
  w.begin_object()
      .field("tags", v.tags)
      .field("stacks", v.stacks)
      .field("duplicates", v.duplicates)
      .field("archive", v.archive)
      .field("tend", v.tend)
      .field("tendAfter", v.tendAfter)
      .end_object();
}

void json_write(JsonWriter& w, const OrganizationHint& v) {
  w.begin_object()
      .field("noteId", v.noteId)
      .field("excerpt", v.excerpt)
      .field("kind", v.kind)
      .field("target", v.target)
      .field("label", v.label)
      .end_object();
}

void json_write(JsonWriter& w, const OrganizationHints& v) {
  w.begin_object().field("hints", v.hints).field("tendDue", v.tendDue).end_object();
}

}  // namespace quillory
