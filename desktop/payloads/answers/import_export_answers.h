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

#include "core/hints/hints.h"
#include "core/import/plan/import_records.h"
#include "core/errors/errors.h"
#include "core/json/json_writer.h"
#include "core/json/value/json_value.h"
#include "desktop/payloads/answers/data_model_records.h"
#include "desktop/payloads/shared_records.h"

namespace quillory {



std::span<const std::string_view> json_enum_names(ChunkOutcome);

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

}  // namespace quillory
