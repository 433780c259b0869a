// The first two steps of an import: the preview of chosen files (read,
// decoded, split by their export companion or by ordinary splitting, matched
// against earlier imports of the same path and run through detection) and
// the check of the plan the user made of it. Neither writes anything.
//
//   ImportPreview p = import_preview_files(store, paths, opts, session, progress);
//   Result<ImportCheck> c = import_check_plan(store, plan, session);
//
// A file that cannot be read or matched carries its error in the preview and
// the others go on; a check fails as a whole on a bad plan or a database
// failure, while a refused stack choice stands in the file's `refusal`.
// The session (may be null) is only read; each file is read under the store's
// connection lock on its own, so other writes may come between files.
//
// Any thread with a shared Store; blocks on the file system.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/import/matching.h"
#include "core/import/plan/import_records.h"
#include "core/import/text_file_read.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

using ImportProgressSink = std::function<void(const ImportProgress&)>;

inline constexpr std::string_view kCompanionWarning =
    "The export companion is missing, changed, or does not match this text. This preview uses ordinary text "
    "splitting; check the note boundaries before importing.";

// Where a streamed preview puts its files and chunks as they are made, so
// no more than one chunk of a file is held at a time. Each file comes either
// as file_begin (its header, chunks empty), its chunks one by one, then
// file_end; or as file_failed with its error, which also drops whatever of
// the same file had begun.
class ImportPreviewSink {
 public:
  virtual ~ImportPreviewSink() = default;
  virtual void file_begin(const PreviewFile& header) = 0;
  virtual void chunk(PreviewChunk&& chunk) = 0;
  virtual void file_end() = 0;
  virtual void file_failed(const PreviewFile& file) = 0;
};

struct ImportPreviewTotals {
  std::uint32_t total_chunks = 0;
  std::uint32_t secret_like = 0;
};

// What one preview holds at most, over all its files: every chunk goes to the
// page with its text and about 400 bytes of fields, so a file of tiny chunks
// would need a hundred times its size. 200,000 chunks is what the import is
// built and measured for; 256 MiB of text is one largest file. A file that
// would take the preview past either is refused whole, before any of its
// chunks is handed on, and the files before it stay.
struct ImportPreviewLimits {
  std::uint32_t chunks = 200'000;
  std::uint64_t text_bytes = kImportFileMaxBytes;
};

inline constexpr std::string_view kPreviewTooManyChunks =
    "This file splits into more notes than one preview can show (200,000 in all). Split the file into smaller "
    "files, or preview it with fewer files at a time.";
inline constexpr std::string_view kPreviewTooMuchText =
    "This file holds more text than one preview can show (256 MB in all). Split the file into smaller files, or "
    "preview it with fewer files at a time.";

// The preview, streamed: each file is read twice in pieces, once to split
// and hash its chunks for matching, once to hand each chunk with its outcome
// to the sink. A file that changes between the two (its size, time or
// chunks) fails with `import_file` instead of showing a mix. A file with a
// matching export companion is split by it, which reads that file whole.
// `open_at`, when given, holds one path per entry of `paths`: where that
// file is opened (the caller's checked, resolved form of it), while the
// preview shows the path as given. The file itself is opened without
// following a link, so it has to be the resolved form for a path that is one.
[[nodiscard]] ImportPreviewTotals import_preview_stream(const Store& store, const std::vector<std::string>& paths,
                                                        const SplitOptions& options, const VaultSession* session,
                                                        const ImportProgressSink& progress,
                                                        ImportPreviewSink& sink,
                                                        std::span<const std::filesystem::path> open_at = {},
                                                        const ImportPreviewLimits& limits = {});

// The same preview gathered whole.
[[nodiscard]] ImportPreview import_preview_files(const Store& store, const std::vector<std::string>& paths,
                                                 const SplitOptions& options, const VaultSession* session,
                                                 const ImportProgressSink& progress,
                                                 const ImportPreviewLimits& limits = {});

// The path keys, one per planned file in plan order; `invalid_input` (the
// message begins with the file's path) for a path twice or a file that names
// both or neither of stackId and newStack.
[[nodiscard]] Result<std::vector<std::string>> import_validate_plan(const ImportPlan& plan);

[[nodiscard]] Result<ImportCheck> import_check_plan(const Store& store, const ImportPlan& plan,
                                                    const VaultSession* session);

// The planned chunks as matching takes them.
[[nodiscard]] std::vector<NewChunk> import_new_chunks(const PlannedFile& file);

}  // namespace quillory
