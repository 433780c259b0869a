// The answers of the import conversation, of the exports and of the small file
// answers: what a preview and a check say about each file and chunk, the
// report of a finished import, the parked answers as they are handed back, the
// progress of a running preview or import, the text of a file read for
// display, the counts of a text and of a rich export, and a note's copy
// formats.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. The one key left out when absent is `companionWarning` of a
// previewed file, which then is the object's first key.
// The progress of an import reaches the page through a generic JSON value,
// whose keys come out sorted (import_progress_to_json_value).
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hints/hints.h"
#include "core/import/import_counts.h"
#include "core/errors/errors.h"
#include "core/json/json_writer.h"
#include "desktop/payloads/answers/data_model_records.h"
#include "desktop/payloads/shared_records.h"

namespace quillory {



std::span<const std::string_view> json_enum_names(ChunkOutcome);

struct PreviewChunk {
  std::uint32_t ordinal = 0;
  std::string text;
  std::string hash;
  Timestamp created_at{};
  Detection detection;
  std::vector<Span> secret_like;
  ChunkOutcome outcome = ChunkOutcome::create;
  bool matched = false;
  bool matched_sealed = false;
  std::uint64_t note_bytes = 0;
};

struct PreviewFile {
  std::optional<std::string> companion_warning;  // left out when absent
  std::string path;
  std::string key;
  std::optional<std::string> stack_id;
  bool stack_archived = false;
  Timestamp mtime{};
  std::uint64_t size = 0;
  std::string encoding;
  std::vector<PreviewChunk> chunks;
  std::uint32_t unlinked = 0;
  bool held_file = false;
  std::optional<ErrorInfo> error;  // none when the file could be previewed
};
using ImportPreviewFile = PreviewFile;

// The answer of a preview; the totals are the import code's sums over all files.
struct ImportPreview {
  std::vector<PreviewFile> files;
  std::uint32_t total_chunks = 0;
  std::uint32_t secret_like = 0;
};

struct CheckChunk {
  std::uint32_t ordinal = 0;
  Timestamp created_at{};
  ChunkOutcome outcome = ChunkOutcome::create;
  Detection detection;
  std::vector<Span> secret_like;
  bool matched = false;
  bool matched_sealed = false;
  std::uint64_t note_bytes = 0;
};


struct CheckFile {
  std::string path;
  std::string key;
  std::optional<std::string> stack_id;
  bool stack_archived = false;
  std::optional<ErrorInfo> refusal;  // none when the plan for the file is accepted
  ImportCounts counts;
  std::vector<CheckChunk> chunks;
};
using ImportCheckFile = CheckFile;

struct ImportCheck {
  std::vector<CheckFile> files;
};

struct ImportFileResult {
  std::string path;
  std::optional<std::string> stack_id;
  bool stack_created = false;
  bool stack_unarchived = false;
  ImportCounts counts;
};

// A file the import gave up on.
struct ImportFileError {
  std::string path;
  ErrorInfo error;
  std::uint32_t chunks = 0;
};

struct ImportReport {
  std::vector<ImportFileResult> files;
  // Totals over all files.
  std::uint32_t created = 0;
  std::uint32_t updated = 0;
  std::uint32_t unchanged = 0;
  std::uint32_t skipped = 0;
  std::uint32_t vaulted = 0;
  std::uint32_t held = 0;
  std::uint32_t held_files = 0;
  std::uint32_t twinned = 0;
  std::uint32_t trashed = 0;
  std::uint32_t oversized = 0;
  std::uint32_t unlinked = 0;
  std::optional<std::string> snapshot;  // taken before the import
  std::vector<ImportFileError> errors;
};

// How far a running preview or import has got.
struct ImportProgress {
  std::uint32_t file_index = 0;
  std::uint32_t file_count = 0;
  std::string path;
  std::uint32_t chunks_done = 0;
  std::uint32_t chunks_total = 0;
};

// The parked answers of one file as they are handed back. The parked size and
// modification time are not part of the answer; `changed` says the file no
// longer matches them, and then `chunks` is empty and `dropped` counts the
// answers that were let go.
struct TakenHeldFile {
  std::string path;
  bool left_out = false;
  std::optional<std::string> stack_id;
  std::optional<std::string> new_stack_name;
  std::vector<HeldChunk> chunks;
  bool changed = false;
  std::uint32_t dropped = 0;
};

struct TakenHeldImport {
  bool newest_at_top = false;
  std::vector<TakenHeldFile> files;
};

// A file read for display, with the encoding it was decoded from.
struct FileText {
  std::string text;
  std::string encoding;
};

struct ExportCounts {
  std::uint32_t exported = 0;
  std::uint32_t omitted_vault = 0;  // sealed notes left out
};

struct RichExportCounts {
  std::uint64_t exported = 0;
  std::uint64_t omitted_vault = 0;  // sealed notes left out
};

// One note in the four forms the page copies.
struct NoteFormats {
  std::string plain;
  std::string markdown;
  std::string ai;
  std::string html;
};

void json_write(JsonWriter& w, const ErrorInfo& v);
void json_write(JsonWriter& w, const PreviewChunk& v);
void json_write(JsonWriter& w, const PreviewFile& v);
void json_write(JsonWriter& w, const ImportPreview& v);
void json_write(JsonWriter& w, const CheckChunk& v);
void json_write(JsonWriter& w, const ImportCounts& v);
void json_write(JsonWriter& w, const CheckFile& v);
void json_write(JsonWriter& w, const ImportCheck& v);
void json_write(JsonWriter& w, const ImportFileResult& v);
void json_write(JsonWriter& w, const ImportFileError& v);
void json_write(JsonWriter& w, const ImportReport& v);
void json_write(JsonWriter& w, const ImportProgress& v);
void json_write(JsonWriter& w, const TakenHeldFile& v);
void json_write(JsonWriter& w, const TakenHeldImport& v);
void json_write(JsonWriter& w, const FileText& v);
void json_write(JsonWriter& w, const ExportCounts& v);
void json_write(JsonWriter& w, const RichExportCounts& v);
void json_write(JsonWriter& w, const NoteFormats& v);

// The payload of "import-progress" and "import-preview-progress" as the
// generic value the event is sent as: its keys come out in sorted order
// (chunksDone, chunksTotal, fileCount, fileIndex, path).
[[nodiscard]] nlohmann::json import_progress_to_json_value(const ImportProgress& v);

}  // namespace quillory
