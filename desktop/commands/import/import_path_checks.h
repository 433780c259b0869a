// The path steps of the commands that take file paths from the page to
// import: every path passes check_user_path (desktop/user_path) before
// anything is read, and a refused path is the `import_file` error, which names
// no path.
//
//   auto open_at = import_paths_check(paths);  // where each file is read
//   if (auto ok = import_plan_paths_check(plan); !ok) return std::unexpected(ok.error());
//   TakenHeldFile back = held_import_file_recheck(held);
//
// Both look at the paths in order and stop at the first one refused. A
// file that is gone from a folder check_user_path accepts passes: the
// preview reports it as one file that could not be read, and the check and
// the commit take the planned texts, which need no file. import_paths_check
// answers each path resolved through its links (check_user_path_resolved; the
// path as given for a gone one): the file is read there, so a link is
// followed only as far as the check looked. held_import_file_recheck never fails: a held file whose path is
// refused, whose metadata cannot be read, or whose size or modification time
// (compared at whole milliseconds) moved comes back without its chunk
// answers, `changed` true and `dropped` their number.
//
// Threads: no shared state; any thread that may block on the file system.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "desktop/app/accessors.h"
#include "desktop/payloads/answers/import_export_answers.h"
#include "desktop/payloads/args/import_export_args.h"
#include "desktop/payloads/shared_records.h"

namespace quillory::desktop {

[[nodiscard]] Answer<std::vector<std::filesystem::path>> import_paths_check(std::span<const std::string> paths);
[[nodiscard]] Answer<void> import_plan_paths_check(const ImportPlan& plan);
[[nodiscard]] TakenHeldFile held_import_file_recheck(const HeldFile& held);

}  // namespace quillory::desktop
