/*
 * Writes one version of a note into the local tables. A missing row is inserted with the few
 * columns it needs, and then new and existing notes take the same path: synced columns, kind, tags
 * and, if one was prepared, the body. The caller's row is a snapshot from before the write, and
 * the later steps compare against it to see what changed. Without a new body, a last step works
 * out whether the kind moved and refreshes the text kept for Claude if needed.
 */
#include "core/store/notes/note_rows.h"
#include "core/sync/cycle/note_row_write.h"

#include <optional>
#include <string>
#include <utility>

#include "core/hints/repeat.h"
#include "core/json/json_enum.h"
#include "core/store/enum_columns.h"
#include "core/store/notes/note_sync_writes.h"
#include "core/store/notes/note_stamps.h"
#include "core/notes/body_store.h"
#include "core/notes/claude_text_refresh.h"
#include "core/store/tags/note_tag_links.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {

namespace {

constexpr std::string_view kKind = "SELECT kind FROM notes WHERE id = ?1";

// A missing stamp is skipped, so the result stays empty only when no stamp was present at all.
void keep_newest(std::optional<Timestamp>& newest, const std::optional<Stamp>& stamp) {
  if (stamp && (!newest || stamp->hlc > *newest)) newest = stamp->hlc;
}

// The latest change the version carries; showMore does not count, so a
// version that only folds a note open does not make it look edited.
std::optional<Timestamp> newest_stamp_time(const NoteFile& v) {
  std::optional<Timestamp> newest;
  keep_newest(newest, v.body.stamp);
  keep_newest(newest, v.stack.stamp);
  keep_newest(newest, v.pin.stamp);
  keep_newest(newest, v.color.stamp);
  keep_newest(newest, v.tags.stamp);
  keep_newest(newest, v.lifecycle.stamp);
  keep_newest(newest, v.dates.stamp);
  keep_newest(newest, v.kind.stamp);
  return newest;
}

Status insert_row(Connection& conn, const NoteFile& v, std::string_view stack, std::optional<Timestamp> newest) {
  // The creation time falls back to the newest stamp and then to the present. A version with no
  // creation time and a newest stamp of 10:00 gets 10:00 for both columns; one with no stamps gets
  // its creation time as the modified time too.
  const Timestamp created = v.created_at ? *v.created_at : newest ? *newest : time_now_ms();
  const Timestamp modified = newest.value_or(created);
  return note_row_insert_synced(conn, v.id, stack, created, modified, v.from_claude);
}

Status update_synced_columns(Connection& conn, const NoteFile& v, std::string_view stack,
                             std::optional<Timestamp> newest) {
  std::optional<std::string_view> color;
  if (v.color.value) color = enum_name(*v.color.value);
  const NoteDates& dates = v.dates.value;
  // A rule without a due time means nothing, and the row keeps no such rule.
  std::optional<std::string> repeat;
  if (dates.due_at && dates.repeat) repeat = repeat_to_json(*dates.repeat);
  const Lifecycle& life = v.lifecycle.value;
  // Also runs straight after an insert, which sets none of the colour, pin, dates or lifecycle
  // columns.
  return note_row_update_synced(conn, v.id,
                                SyncedNoteColumns{.stack_id = stack,
                                                  .color = color,
                                                  .pinned = v.pin.value.pinned,
                                                  .sort = v.pin.value.sort,
                                                  .archived_at = life.archived_at,
                                                  .deleted_at = life.deleted_at,
                                                  .due_at = dates.due_at,
                                                  .checked_at = dates.checked_at,
                                                  .repeat = std::move(repeat),
                                                  .modified_at = newest,
                                                  .show_more = v.show_more.value});
}

// Answers whether the kind source went back to detection.
Result<bool> write_kind(Connection& conn, const NoteFile& v, const LocalNoteRow* row) {
  // A kind in the version was set by hand, so it is stored as manual and detection has nothing to
  // do.
  if (v.kind.value) {
    QUILLORY_TRY(note_set_kind(conn, v.id, *v.kind.value, KindSource::manual));
    return false;
  }
  // A new note, or one whose kind was not set by hand, has no manual source to undo.
  if (row == nullptr || row->kind_source != KindSource::manual) return false;
  // Only the source changes here; the kind column keeps its old value until a body is processed
  // again.
  QUILLORY_TRY(note_set_kind_source(conn, v.id, KindSource::detected));
  return true;
}

Status write_tags(Connection& conn, const NoteFile& v, const LocalNoteRow* row) {
  const std::vector<std::string>& names = v.tags.value;
  // The lists are compared in order, so the same names in another order are linked again.
  if (row != nullptr && row->tag_names == names) return {};
  QUILLORY_TRY_ASSIGN(auto tags, tags_ensure_by_name(conn, names, time_now_ms()));
  return note_tags_relink(conn, v.id, tags);
}

Status write_body(Connection& conn, const NoteFile& v, const PreparedBody& body) {
  // The text is stored before the steps that follow from it, and the stamp is the version's own,
  // not a new local one.
  QUILLORY_TRY(store_body_upsert(conn, v.id, body));
  QUILLORY_TRY(store_note_after_body_change(conn, v.id, body));
  QUILLORY_TRY(note_set_body_stamp(conn, v.id, v.body.stamp));
  return claude_text_refresh_note(conn, v.id, &body);
}

// Without a new body the kind can still change: by hand in the version, or
// by detection once the hand-set kind was dropped. Entering or leaving
// "secret" changes what Claude may see of the note.
Status follow_kind_without_body(Connection& conn, const NoteFile& v, const LocalNoteRow& row, bool source_reset) {
  // Stays empty unless the stored text is prepared again, and the refresh below is then given no
  // body.
  std::optional<PreparedBody> current;
  if (source_reset && row.html) {
    auto prepared = body_prepare(conn, *row.html);
    // Being too large is the one failure passed over; any other ends the write.
    if (!prepared && prepared.error().code() != ErrorCode::body_too_large) return fail(std::move(prepared.error()));
    // A stored body over the bound cannot be detected again: the kind stays.
    if (prepared) {
      current = std::move(*prepared);
      QUILLORY_TRY(store_note_after_body_change(conn, v.id, *current));
    }
  }
  if (!v.kind.value && !source_reset) return {};
  // Read back from the table, because the steps above may have changed the kind while row still
  // holds the old one.
  QUILLORY_TRY_ASSIGN(auto kind,
                      core_result(query_row(conn, kKind, {v.id}, [](const Row& r) { return column_kind(r, 0); })));
  // A change between two kinds that are both not secret stops here; secret to another kind, or the
  // reverse, goes on to the refresh.
  if ((kind == Kind::secret) == (row.kind == Kind::secret)) return {};
  return claude_text_refresh_note(conn, v.id, current ? &*current : nullptr);
}

}  // namespace

// row must be the note as it was before this call, or null if it has none; a stale one would make
// the kind and tag steps skip needed writes.
Status sync_note_row_write(Connection& conn, std::string_view /*device_id*/, const NoteFile& v,
                           std::string_view target_stack, const LocalNoteRow* row, const PreparedBody* body) {
  const std::optional<Timestamp> newest = newest_stamp_time(v);
  if (row == nullptr) {
    QUILLORY_TRY(insert_row(conn, v, target_stack, newest));
  }
  QUILLORY_TRY(update_synced_columns(conn, v, target_stack, newest));
  QUILLORY_TRY_ASSIGN(auto source_reset, write_kind(conn, v, row));
  QUILLORY_TRY(write_tags(conn, v, row));
  if (body != nullptr) return write_body(conn, v, *body);
  // A new note without a body has no earlier kind to compare with.
  if (row == nullptr) return {};
  return follow_kind_without_body(conn, v, *row, source_reset);
}

}  // namespace quillory
