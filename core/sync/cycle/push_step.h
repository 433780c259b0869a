// The push of a sync pass: every note of the stack with pending changes is
// written as a note file into this device's folder on the drive, batch by
// batch (pictures first, then the files, then the settle transaction). At
// most as many batches as notes were pending at the start, so it always ends.
#pragma once

#include <optional>

#include "core/sync/cycle/pass_context.h"
#include "core/time/time.h"

namespace quillory {

// `newest` is raised to this device's newest version-vector time among the
// records written, for the head file.
[[nodiscard]] PassStep sync_pass_push(SyncPassContext& ctx, std::optional<Timestamp>& newest);

}  // namespace quillory
