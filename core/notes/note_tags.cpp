/*
 * Replaces a note's tag list in one pass: the note is checked, one clock stamp is taken, the names
 * become tags, the links are swapped, the change is logged and the note is read back. The accessor
 * wraps the same steps in store_write.
 */
#include "core/notes/note_tags.h"

#include <vector>

#include "core/notes/note_load.h"
#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/notes/note_rows.h"
#include "core/store/tags/note_tag_links.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {

Result<Note> store_note_set_tags(Connection& conn, std::string_view device_id, std::string_view note_id,
                                 std::span<const std::string> names) {
  QUILLORY_TRY_ASSIGN(auto exists, store_note_exists(conn, note_id));
  if (!exists) return fail(CoreError::not_found());
  // Ticks after the existence check, so an unknown note does not move the clock. The one stamp
  // serves both newly made tags and the change-log row.
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));

  QUILLORY_TRY_ASSIGN(auto tags, tags_ensure_by_name(conn, names, stamp));
  QUILLORY_TRY(note_tags_relink(conn, note_id, tags));
  QUILLORY_TRY(
      change_log_record_note(conn, device_id, note_id, change_fields::tags, stamp, NoteStamping::modified_and_touched));
  return store_note_load(conn, device_id, note_id);
}

Result<Note> note_set_tags_accessor(const Store& store, std::string_view note_id,
                                    std::span<const std::string> names) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) { return store_note_set_tags(conn, device, note_id, names); });
}

}  // namespace quillory
