// What outlives one command on the import screen: the report of the last
// import committed, and the answers the page set aside for files not yet
// imported. Each slot has its own mutex, held only while the slot is read,
// emptied or filled. Registered with the shell at start-up.
//
// held_import_within_bounds: at most 500 files, 100,000 chunk answers in all,
// and 4,096 bytes for each path, stack id and new stack name.
#pragma once

#include <mutex>
#include <optional>

#include "core/import/plan/import_records.h"
#include "desktop/payloads/shared_records.h"

namespace quillory::desktop {

struct ImportState {
  std::mutex report_mutex;
  std::optional<ImportReport> report;  // guarded by report_mutex
  std::mutex held_mutex;
  std::optional<HeldImport> held;  // guarded by held_mutex
};

[[nodiscard]] bool held_import_within_bounds(const HeldImport& held);

}  // namespace quillory::desktop
