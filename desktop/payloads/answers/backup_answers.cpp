/*
 * Writes the backup screen's records as JSON through overloads of json_write that chain onto one
 * writer. The enum fields take their words from the name tables at the top.
 */
#include "desktop/payloads/answers/backup_answers.h"

#include <string>

namespace quillory {

// The unnamed parameter just selects the overload. The span carries no enumerator values, so a
// name can be matched by position alone and the order must follow the enum. Being static, the
// array outlives the call.
std::span<const std::string_view> json_enum_names(SnapshotKind) {
  static constexpr std::string_view names[] = {"daily", "preMigration", "preRestore", "preImport", "unrecognized"};
  return names;
}

std::span<const std::string_view> json_enum_names(RetentionReason) {
  static constexpr std::string_view names[] = {
      "newest",       "dailyWindow",      "weeklyWindow", "undoPoint", "preMigrationLeftover",
      "datedInTheFuture", "unrecognized", "couldNotBeDeleted"};
  return names;
}

// The core's writer yields finished JSON, so it goes in raw; written as a string it would arrive
// quoted and escaped.
void json_write(JsonWriter& w, const BackupSettings& v) {
  std::string text;
  backup_settings_write_json(v, text);
  w.raw(text);
}

void json_write(JsonWriter& w, const Snapshot& v) {
  w.begin_object()
      .field("id", v.id)
      .field("path", v.path)
      .field("kind", v.kind)
      .field("takenAt", v.taken_at)
      .field("bytes", v.bytes)
      .field("noteCount", v.note_count)
      .field("attachmentCount", v.attachment_count)
      .field("warning", v.warning)
      .end_object();
}

void json_write(JsonWriter& w, const RetentionRow& v) {
  w.begin_object().field("id", v.id).field("kind", v.kind).field("reason", v.reason).end_object();
}

void json_write(JsonWriter& w, const RetentionResult& v) {
  w.begin_object()
      .field("removed", v.removed)
      .field("unrecognized", v.unrecognized)
      .field("kept", v.kept)
      .end_object();
}

void json_write(JsonWriter& w, const RestoreResult& v) {
  w.begin_object()
      .field("snapshot", v.snapshot)
      .field("preRestore", v.pre_restore)
      .field("warning", v.warning)
      .end_object();
}

}  // namespace quillory
