// The import's store work through AppState. Each accessor read-locks the store
// slot for one core call (`no_store` while no store is open) and hands the
// core the Vault session held at that moment (none while locked). The commit
// announces stacks, notes, vault and backups after a success or a
// `scrub_failed` answer, and wakes the sync worker; progress goes out as
// events while the core works.
//
// Threads: blocking-pool threads only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/import/plan/import_records.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/import/preview_json.h"

namespace quillory::desktop {

// The preview as the page's JSON, written as the core streams it; each
// file is read at its entry of `open_at` (import_paths_check's answer).
[[nodiscard]] Answer<PreviewJson> state_import_preview(AppState& app, const std::vector<std::string>& paths,
                                                       const std::vector<std::filesystem::path>& open_at,
                                                       const SplitOptions& options);
[[nodiscard]] Answer<ImportCheck> state_import_check(AppState& app, const ImportPlan& plan);
[[nodiscard]] Answer<ImportReport> state_import_commit(AppState& app, const ImportPlan& plan);

}  // namespace quillory::desktop
