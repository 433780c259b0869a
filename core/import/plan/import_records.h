// The records of the import conversation: the plan the page makes of a
// preview (SplitOptions, ImportPlan of PlannedFile of PlannedChunk), what a
// preview and a check say of each file and chunk, the report of a finished
// import and the progress of a running one. Their JSON forms are the command
// layer's (desktop/payloads). Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/detection/detect.h"
#include "core/errors/errors.h"
#include "core/import/import_counts.h"
#include "core/json/store_enums.h"
#include "core/store/records/stack_record.h"
#include "core/text/span.h"
#include "core/time/time.h"

namespace quillory {

struct SplitOptions {
  bool newest_at_top = false;

  bool operator==(const SplitOptions&) const = default;
};

// The user's answer for one chunk.
struct PlannedChunk {
  std::string text;
  bool skip = false;
  bool vault = false;  // seal the chunk's note
  bool import_anyway = false;
  std::optional<std::string> vault_label;
  std::optional<PaperColor> color;
  std::optional<Kind> kind;

  bool operator==(const PlannedChunk&) const = default;
};

// One file of the plan, going into an existing stack or a new one.
struct PlannedFile {
  std::string path;
  Timestamp mtime{};
  bool newest_at_top = false;
  std::vector<PlannedChunk> chunks;
  std::optional<std::string> stack_id;
  std::optional<NewStack> new_stack;

  bool operator==(const PlannedFile&) const = default;
};

struct ImportPlan {
  std::vector<PlannedFile> files;

  bool operator==(const ImportPlan&) const = default;
};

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

}  // namespace quillory
