// The last step of an import: carrying out a checked plan. Each file is
// written whole or not at all in its own write transaction (creating,
// updating, re-attaching and sealing notes as re-import matching decides,
// remembering the file and its chunks), so one bad file leaves nothing of
// itself and does not stop the others; other writers may come between files.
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
// after 250 ms, whichever comes first.
// Any thread with a shared Store.
#pragma once

#include "core/errors/errors.h"
#include "core/import/plan/import_preview.h"
#include "core/import/plan/import_records.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

inline constexpr std::uint32_t kImportSnapshotAbove = 10;

[[nodiscard]] Result<ImportReport> import_commit_plan(const Store& store, const ImportPlan& plan,
                                                      const VaultSession* session, const ImportProgressSink& progress);

}  // namespace quillory
