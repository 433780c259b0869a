/*
 * Takes a new note from input to rows in two halves. note_finish works without the store: it makes
 * the id, runs detection over the prepared body and gathers everything in a FinishedNote.
 * note_finished_insert then writes that under a single clock stamp. store_note_insert joins the
 * two for one note: it checks the input and the stack, loads the settings detection needs, and
 * after the insert links the tags and reads the note back.
 */
#include "core/notes/note_create.h"

#include <optional>
#include <string>

#include "core/detection/detect.h"
#include "core/detection/hashtags.h"
#include "core/hints/hints_json.h"
#include "core/ids/ulid.h"
#include "core/notes/body_store.h"
#include "core/notes/claude_text_refresh.h"
#include "core/notes/note_detection.h"
#include "core/notes/note_load.h"
#include "core/notes/prepared_body.h"
#include "core/settings/detection_settings.h"
#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/notes/note_row_insert.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/tags/note_tag_links.h"
#include "core/store/tags/tag_rows.h"
#include "core/text/unicode.h"

namespace quillory {

TagResolver tag_resolver_ensure_by_name() {
  return [](Connection& conn, std::span<const std::string> names, Timestamp created_at) {
    return tags_ensure_by_name(conn, names, created_at);
  };
}

Result<FinishedNote> note_finish(const NewNote& note, PreparedBody body, const KindSwitches& switches,
                                 const DateTime& now) {
  FinishedNote out;
  // The id carries the given creation time, so a note with an older date also sorts as older by
  // id. Without one the id uses the current time, while created_at later takes the clock stamp, so
  // the two need not be equal.
  QUILLORY_TRY_ASSIGN(out.id, new_ulid_at(note.created_at ? *note.created_at : time_now_ms()));
  // Detection runs even when the caller chose the kind, because the hints and the hashtags below
  // are drawn from its result.
  const Detection detected = detect_for_note(
      body.plain_text, body.pre_spans, DetectionOptions{.long_threshold = kStoreLongThreshold, .switches = switches},
      now);
  out.kind = note.kind.value_or(detected.kind);
  out.kind_source = note.kind ? KindSource::manual : KindSource::detected;
  out.color = note.color;
  out.created_at = note.created_at;
  out.due_at = note.due_at;
  out.hints_json = hints_to_json(detected.hints);
  if (note.hashtags) out.hashtags = detect_hashtags(body.plain_text, body.pre_spans, body.code_spans, detected);
  // The body is moved last, since detection and the hashtag search above still read its text and
  // spans.
  out.body = std::move(body);
  return out;
}

Result<Timestamp> note_finished_insert(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                       const FinishedNote& note, std::optional<std::int64_t> import_mark) {
  // One tick dates the whole write: modified_at, the change-log row and, when the note brings no
  // time of its own, created_at.
  QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(conn));
  QUILLORY_TRY(note_row_insert(conn, NoteRowInsert{.id = note.id,
                                                   .stack_id = stack_id,
                                                   .kind = note.kind,
                                                   .kind_source = note.kind_source,
                                                   .color = note.color,
                                                   .created_at = note.created_at.value_or(stamp),
                                                   .due_at = note.due_at,
                                                   .hints_json = note.hints_json,
                                                   .modified_at = stamp,
                                                   .origin_device = device_id,
                                                   .import_mark = import_mark}));
  QUILLORY_TRY(store_body_upsert(conn, note.id, note.body));
  QUILLORY_TRY(change_log_insert(conn, note.id, stack_id, ChangeOp::upsert, change_fields::all, device_id, stamp));
  // This has to follow the note row and the body, because the refresh reads the stored kind and
  // html back and does nothing without a body row. Handing over the body lets it reuse the text
  // already made.
  QUILLORY_TRY(claude_text_refresh_note(conn, note.id, &note.body));
  return stamp;
}

Result<Note> store_note_insert(Connection& conn, std::string_view device_id, std::string_view stack_id,
                               const NewNote& note, const TagResolver& resolve_tags) {
  // The test is on the html, not on the visible text: "  " is refused here, while "<p></p>" gets
  // past this check.
  if (text_trim_white_space(note.html).empty()) return fail(CoreError::invalid_input("a note needs a body"));
  QUILLORY_TRY_ASSIGN(auto stack_exists, store_stack_exists(conn, stack_id));
  if (!stack_exists) return fail(CoreError::not_found());

  QUILLORY_TRY_ASSIGN(auto body, body_prepare(conn, note.html));
  QUILLORY_TRY_ASSIGN(auto settings, detection_settings_load(conn));
  QUILLORY_TRY_ASSIGN(const FinishedNote finished,
                      note_finish(note, std::move(body), settings.enabled, time_now_local()));
  QUILLORY_TRY_ASSIGN(const Timestamp stamp, note_finished_insert(conn, device_id, stack_id, finished));
  if (!finished.hashtags.empty()) {
    // The resolver gets the stamp of this write, so a tag it has to make is dated now even when
    // the note carries an older created_at.
    QUILLORY_TRY_ASSIGN(auto tags, resolve_tags(conn, finished.hashtags, stamp));
    QUILLORY_TRY(note_tags_link(conn, finished.id, tags));
  }
  return store_note_load(conn, device_id, finished.id);
}

}  // namespace quillory
