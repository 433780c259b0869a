/*
 * Turns a prepared body into a stored kind and hints: both entry points share one detector run,
 * encode its hints as JSON and end in a single row write. An error from the settings or the
 * detector returns before that write.
 */
#include "core/notes/note_detection.h"

#include <string>

#include "core/detection/detect.h"
#include "core/hints/hints_json.h"
#include "core/settings/detection_settings.h"
#include "core/store/notes/note_rows.h"

namespace quillory {

namespace {

Result<Detection> detect_body(Connection& conn, const PreparedBody& body) {
  QUILLORY_TRY_ASSIGN(auto settings, detection_settings_load(conn));
  DetectionOptions options{.long_threshold = kStoreLongThreshold, .switches = settings.enabled};
  // The detector gets local time because words such as "tomorrow" mean a date only relative to the
  // user's day.
  return detect_for_note(body.plain_text, body.pre_spans, options, time_now_local());
}

}  // namespace

Status store_note_set_kind(Connection& conn, std::string_view note_id, const PreparedBody& body) {
  QUILLORY_TRY_ASSIGN(auto found, detect_body(conn, body));
  std::string hints = hints_to_json(found.hints);
  return note_set_detected_kind(conn, note_id, found.kind, hints);
}

Status store_note_set_hints(Connection& conn, std::string_view note_id, bool keep_kind, const PreparedBody& body) {
  QUILLORY_TRY_ASSIGN(auto found, detect_body(conn, body));
  std::string hints = hints_to_json(found.hints);
  if (!keep_kind) return note_set_kind_and_hints(conn, note_id, found.kind, hints);
  return note_set_hints(conn, note_id, hints);
}

}  // namespace quillory
