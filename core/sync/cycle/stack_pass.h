// sync_stack_pass: the body of a stack sync run, one walk in a fixed order
// over everything this device does for one stack on one drive: recovery
// prelude (while marked), pull, own-head check, picture take-off, daily
// picture listing, push, removal of files marked gone, order and head files,
// picture walk after a listing, second pull when asked, tidy of this device's
// folder. Every store write is its own transaction and the state is saved as
// it goes, so a pass that stops early keeps what it committed.
#pragma once

#include <optional>

#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/pass_context.h"

namespace quillory {

// Finished, stopped with the DriveError that ended it, or failed.
[[nodiscard]] PassStep sync_stack_pass(SyncPassContext& ctx, const std::optional<DeletionAnswer>& answer);

}  // namespace quillory
