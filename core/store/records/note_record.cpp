/*
 * Turns a Note into a single compact JSON object. json_write streams the members one after
 * another, leaving nested values such as the body, tags, stamp and hints to their own writers, and
 * the export function collects the result in a string.
 */
#include "core/store/records/note_record.h"

#include "core/hints/hints_json.h"
#include "core/hints/repeat_json.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

// The order of the calls is the order of the keys in the output, and the tests compare that text
// exactly, so a new member has to be placed with care.
void json_write(JsonWriter& w, const Note& note) {
  w.begin_object()
      .field("id", note.id)
      .field("stackId", note.stack_id)
      .field("kind", note.kind)
      .field("kindSource", note.kind_source)
      .field("color", note.color)
      .field("pinned", note.pinned)
      .field("sort", note.sort)
      .field("showMore", note.show_more)
      .field("createdAt", note.created_at)
      .field("modifiedAt", note.modified_at)
      .field("touchedAt", note.touched_at)
      .field("dueAt", note.due_at)
      .field("repeat", note.repeat)
      .field("checkedAt", note.checked_at)
      .field("archivedAt", note.archived_at)
      .field("deletedAt", note.deleted_at)
      .field("originDevice", note.origin_device)
      .field("hints", note.hints)
      .field("looksSecret", note.looks_secret)
      .field("fromClaude", note.from_claude)
      .field("claudeSuggests", note.claude_suggests)
      .field("bodyStamp", note.body_stamp)
      .field("body", note.body)
      .field("vaultLabel", note.vault_label)
      .field("tags", note.tags)
      .end_object();
}

std::string export_note_write_json(const Note& note) { return json_to_string(note); }

}  // namespace quillory
