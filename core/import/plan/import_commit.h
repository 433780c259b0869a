// The last step of an import: carrying out a checked plan. Each file shows
// whole or not at all (creating, updating, re-attaching and sealing notes as
// re-import matching decides, remembering the file and its chunks), so one
// bad file leaves nothing of itself and does not stop the others. A file's new
// notes are written ahead in short batches under its pending mark
// (core/store/import_pending.h), which no reader sees, each note finished
// before its batch takes the write lock; the file's last transaction does the
// rest and clears the mark, so its notes appear at once. Other writers get the
// lock between batches and between files; a failure discards the notes
// written ahead, and a stop midway leaves a mark the next opening discards.
//
//   Result<ImportReport> r = import_commit_plan(store, plan, session, progress);
//
// Before any file: the Vault gate (a chunk to seal needs an unlocked Vault:
// `vault_locked` or `vault_not_set_up`), plan validation, and a
// "pre-import-" snapshot when the plan would create more than 10 notes (a
// snapshot that fails does not stop the import). After the files: when notes
// were sealed, the store's scrub (`scrub_failed` if it fails, everything
// written stays) and, when existing notes were sealed, the replacement of
// recent snapshots that still hold their plain text.
//
// Progress: before and after each file, and within one every 50 chunks or
// after 200 ms, whichever comes first.
// Any thread with a shared Store.
#pragma once

#include <cstddef>
#include <functional>

#include "core/errors/errors.h"
#include "core/import/plan/import_preview.h"
#include "core/import/plan/import_records.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

inline constexpr std::uint32_t kImportSnapshotAbove = 10;

// Where a commit takes each planned file's chunks from, one at a time and in
// plan order. A file's chunks are walked more than once (to count and match
// them, then to write them inside the file's transaction); a visit that
// fails ends the walk with its error.
class ImportChunkSource {
 public:
  using Visit = std::function<Status(const PlannedChunk& chunk)>;
  virtual ~ImportChunkSource() = default;
  [[nodiscard]] virtual Status walk(std::size_t file, const Visit& visit) const = 0;
};

// The commit with each file's chunks taken from `source` (the chunks of
// `plan`'s files are not looked at): only hashes are held, and each chunk is
// written as it comes.
[[nodiscard]] Result<ImportReport> import_commit_stream(const Store& store, const ImportPlan& plan,
                                                        const ImportChunkSource& source, const VaultSession* session,
                                                        const ImportProgressSink& progress);

// The commit of a plan that holds its chunks.
[[nodiscard]] Result<ImportReport> import_commit_plan(const Store& store, const ImportPlan& plan,
                                                      const VaultSession* session, const ImportProgressSink& progress);

}  // namespace quillory
