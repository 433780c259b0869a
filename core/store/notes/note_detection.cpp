/*
 * Runs detection on a prepared body and stores the outcome in the note's row. Both public
 * functions go through detect_body, which loads the settings on the caller's connection, and turn
 * the hints into JSON before writing. They differ in the kind: one always replaces it, the other
 * can leave it alone. An error in loading or detection returns before anything is written.
 */
#include "core/store/notes/note_detection.h"

#include <string>

#include "core/detection/detect.h"
#include "core/hints/hints_json.h"
#include "core/settings/detection_settings.h"
#include "core/json/json_enum.h"
#include "core/store/notes/note_rows.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kSetKindDetected =
    "UPDATE notes SET kind = ?1, kind_source = ?2, hints = ?3 WHERE id = ?4";
constexpr std::string_view kSetHints = "UPDATE notes SET hints = ?1 WHERE id = ?2";

Result<Detection> detect_body(Connection& conn, const PreparedBody& body) {
  auto settings = detection_settings_load(conn);
  if (!settings) return fail(std::move(settings.error()));
  DetectionOptions options{.long_threshold = kStoreLongThreshold, .switches = settings->enabled};
  return detect_for_note(body.plain_text, body.pre_spans, options, time_now_local());
}

}  // namespace

// The kind source becomes detected whatever it was before. To preserve a kind already set, call
// store_note_set_hints with keep_kind instead.
Status store_note_set_kind(Connection& conn, std::string_view note_id, const PreparedBody& body) {
  auto found = detect_body(conn, body);
  if (!found) return fail(std::move(found.error()));
  std::string hints = hints_to_json(found->hints);
  auto written =
      execute(conn, kSetKindDetected, {enum_name(found->kind), enum_name(KindSource::detected), hints, note_id});
  if (!written) return fail(core_error_from_sqlite(std::move(written.error())));
  return {};
}

Status store_note_set_hints(Connection& conn, std::string_view note_id, bool keep_kind, const PreparedBody& body) {
  auto found = detect_body(conn, body);
  if (!found) return fail(std::move(found.error()));
  std::string hints = hints_to_json(found->hints);
  // With keep_kind the detected kind is dropped and only the hints follow the new body; otherwise
  // kind and hints are written together.
  if (!keep_kind) return note_set_kind_and_hints(conn, note_id, found->kind, hints);
  return exec(conn, kSetHints, {hints, note_id});
}

}  // namespace quillory
