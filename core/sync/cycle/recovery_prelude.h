// The recovery prelude of a sync pass: while the stack is marked rejoin or
// catch_up, list the stack's device folders and note files on the drive, run
// the recovery checks over every note the stack knows, and mark for taking off
// the drive the pictures that plain copies of now-sealed notes still carry.
// Runs inside the pass, on its thread.
#pragma once

#include "core/sync/cycle/pass_context.h"

namespace quillory {

// Fills the context's recovery set and recovery listing.
[[nodiscard]] PassStep sync_recovery_prelude(SyncPassContext& ctx);

}  // namespace quillory
