/*
 * Defines the JSON shape of import previews, checks, results, reports and progress, and of parked
 * answers, file texts and export counts. Records nest by passing a member record or list to field,
 * which leads to that member's own writer. The writers hold no state and take the values as given,
 * so relations between fields must already hold.
 */
#include "desktop/payloads/answers/import_export_answers.h"

#include "core/hints/hints_json.h"

namespace quillory {

std::span<const std::string_view> json_enum_names(ChunkOutcome) {
  // Static, because the returned span refers to this array after the call ends.
  static constexpr std::string_view names[] = {"create", "update", "unchanged", "held", "trashed", "oversized"};
  return names;
}

// Names a stack but no file; the records for previewed and failed files write the path beside the
// error.
void json_write(JsonWriter& w, const ErrorInfo& v) {
  w.begin_object()
      .field("code", v.code)
      .field("message", v.message)
      .field("stackId", v.stack_id)
      .end_object();
}

void json_write(JsonWriter& w, const PreviewChunk& v) {
  w.begin_object()
      .field("ordinal", v.ordinal)
      .field("text", v.text)
      .field("hash", v.hash)
      .field("createdAt", v.created_at)
      .field("detection", v.detection)
      .field("secretLike", v.secret_like)
      .field("outcome", v.outcome)
      .field("matched", v.matched)
      .field("matchedSealed", v.matched_sealed)
      .field("noteBytes", v.note_bytes)
      .end_object();
}

void json_write(JsonWriter& w, const PreviewFile& v) {
  w.begin_object();
  // The object is begun in a separate statement so that this key can be conditional. Passing the
  // optional itself would write null instead of leaving the key out; without a warning the object
  // starts with path.
  if (v.companion_warning) w.field("companionWarning", *v.companion_warning);
  w.field("path", v.path)
      .field("key", v.key)
      .field("stackId", v.stack_id)
      .field("stackArchived", v.stack_archived)
      .field("mtime", v.mtime)
      .field("size", v.size)
      .field("encoding", v.encoding)
      .field("chunks", v.chunks)
      .field("unlinked", v.unlinked)
      .field("heldFile", v.held_file)
      .field("error", v.error)
      .end_object();
}

void json_write(JsonWriter& w, const ImportPreview& v) {
  w.begin_object()
      .field("files", v.files)
      .field("totalChunks", v.total_chunks)
      .field("secretLike", v.secret_like)
      .end_object();
}

// Unlike a previewed chunk this carries neither text nor hash, and outcome comes before detection,
// so the two key orders differ.
void json_write(JsonWriter& w, const CheckChunk& v) {
  w.begin_object()
      .field("ordinal", v.ordinal)
      .field("createdAt", v.created_at)
      .field("outcome", v.outcome)
      .field("detection", v.detection)
      .field("secretLike", v.secret_like)
      .field("matched", v.matched)
      .field("matchedSealed", v.matched_sealed)
      .field("noteBytes", v.note_bytes)
      .end_object();
}

// Each counter is written even at zero, so a reader need not tell a missing key from a count of
// none.
void json_write(JsonWriter& w, const ImportCounts& v) {
  w.begin_object()
      .field("created", v.created)
      .field("updated", v.updated)
      .field("unchanged", v.unchanged)
      .field("skipped", v.skipped)
      .field("vaulted", v.vaulted)
      .field("held", v.held)
      .field("heldFile", v.held_file)
      .field("twinned", v.twinned)
      .field("trashed", v.trashed)
      .field("oversized", v.oversized)
      .field("unlinked", v.unlinked)
      .end_object();
}

// The counters sit under counts, as in a file's import result, not at the top level as in the
// final report.
void json_write(JsonWriter& w, const CheckFile& v) {
  w.begin_object()
      .field("path", v.path)
      .field("key", v.key)
      .field("stackId", v.stack_id)
      .field("stackArchived", v.stack_archived)
      .field("refusal", v.refusal)
      .field("counts", v.counts)
      .field("chunks", v.chunks)
      .end_object();
}

void json_write(JsonWriter& w, const ImportCheck& v) { w.begin_object().field("files", v.files).end_object(); }

void json_write(JsonWriter& w, const ImportFileResult& v) {
  w.begin_object()
      .field("path", v.path)
      .field("stackId", v.stack_id)
      .field("stackCreated", v.stack_created)
      .field("stackUnarchived", v.stack_unarchived)
      .field("counts", v.counts)
      .end_object();
}

void json_write(JsonWriter& w, const ImportFileError& v) {
  w.begin_object().field("path", v.path).field("error", v.error).field("chunks", v.chunks).end_object();
}

// The counters stand at the top level here, and the key for held files is heldFiles where
// ImportCounts writes heldFile; code that reads one form cannot read the other unchanged.
void json_write(JsonWriter& w, const ImportReport& v) {
  w.begin_object()
      .field("files", v.files)
      .field("created", v.created)
      .field("updated", v.updated)
      .field("unchanged", v.unchanged)
      .field("skipped", v.skipped)
      .field("vaulted", v.vaulted)
      .field("held", v.held)
      .field("heldFiles", v.held_files)
      .field("twinned", v.twinned)
      .field("trashed", v.trashed)
      .field("oversized", v.oversized)
      .field("unlinked", v.unlinked)
      .field("snapshot", v.snapshot)
      .field("errors", v.errors)
      .end_object();
}

// Keeps the order written here, with fileIndex before fileCount; a generic value with sorted keys
// would put chunksDone first and fileCount before fileIndex.
void json_write(JsonWriter& w, const ImportProgress& v) {
  w.begin_object()
      .field("fileIndex", v.file_index)
      .field("fileCount", v.file_count)
      .field("path", v.path)
      .field("chunksDone", v.chunks_done)
      .field("chunksTotal", v.chunks_total)
      .end_object();
}

// A changed file whose three answers were let go gives "chunks":[],"changed":true,"dropped":3. The
// writer does not enforce that link; whoever fills the record must empty chunks and set dropped.
void json_write(JsonWriter& w, const TakenHeldFile& v) {
  w.begin_object()
      .field("path", v.path)
      .field("leftOut", v.left_out)
      .field("stackId", v.stack_id)
      .field("newStackName", v.new_stack_name)
      .field("chunks", v.chunks)
      .field("changed", v.changed)
      .field("dropped", v.dropped)
      .end_object();
}

// newestAtTop is written once for the whole import, not per file, and the files keep their list
// order.
void json_write(JsonWriter& w, const TakenHeldImport& v) {
  w.begin_object().field("newestAtTop", v.newest_at_top).field("files", v.files).end_object();
}

void json_write(JsonWriter& w, const FileText& v) {
  w.begin_object().field("text", v.text).field("encoding", v.encoding).end_object();
}

void json_write(JsonWriter& w, const ExportCounts& v) {
  w.begin_object().field("exported", v.exported).field("omittedVault", v.omitted_vault).end_object();
}

void json_write(JsonWriter& w, const RichExportCounts& v) {
  w.begin_object().field("exported", v.exported).field("omittedVault", v.omitted_vault).end_object();
}

void json_write(JsonWriter& w, const NoteFormats& v) {
  w.begin_object()
      .field("plain", v.plain)
      .field("markdown", v.markdown)
      .field("ai", v.ai)
      .field("html", v.html)
      .end_object();
}

}  // namespace quillory
