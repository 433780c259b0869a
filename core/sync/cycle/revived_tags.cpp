/*
 * Replaces a note's tag links with the given list plus the mark and logs the change under an
 * earlier date than the note's own stamp.
 */
#include "core/sync/cycle/revived_tags.h"

#include <algorithm>
#include <chrono>

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/notes/note_stamps.h"
#include "core/store/tags/note_tag_links.h"
#include "core/store/tags/tag_rows.h"
#include "core/sync/cycle/conflict_copy.h"

namespace quillory {

Status sync_revived_tags_write(Connection& conn, std::string_view device_id, std::string_view note_id,
                               std::vector<std::string> tags, const std::optional<Stamp>& restored) {
  // Must precede the lookup by name, so that the mark gets a tag row and a link too.
  tags_add_conflict(tags);
  QUILLORY_TRY_ASSIGN(auto now, clock_tick(conn));
  QUILLORY_TRY_ASSIGN(auto linked, tags_ensure_by_name(conn, tags, now));
  QUILLORY_TRY(note_tags_unlink_all(conn, note_id));
  QUILLORY_TRY(note_tags_link(conn, note_id, linked));
  QUILLORY_TRY_ASSIGN(auto stack, note_stamp_change(conn, note_id, now, NoteStamping::modified_and_touched));
  // The clock's step: the least time after the restored list's stamp.
  const Timestamp dated = restored ? std::min(now, restored->hlc + std::chrono::milliseconds{1}) : now;
  // Restored at 1000 ms with the clock at 5000, the change is dated 1001; min keeps it from
  // passing now. The note itself was stamped with now.
  return change_log_insert(conn, note_id, stack, ChangeOp::upsert, change_fields::tags, device_id, dated);
}

}  // namespace quillory
