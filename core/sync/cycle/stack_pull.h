// The pull of a stack: brings the other devices' note, head and order files
// of the stack into this store, within the pass's budgets. Runs on the sync
// worker's thread inside a pass (the stack's lock held); each store access
// takes the connection lock for its own length.
#pragma once

#include <optional>

#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/pass_context.h"

namespace quillory {

// Finished with "more" (some record it left wants a second call after the
// push), stopped with a DriveError (TooNew for a file of a newer program), or
// a CoreError of the store. `answer` is the user's answer to deletions an
// earlier pull held back, handed on unchanged.
[[nodiscard]] PullResult sync_stack_pull(SyncPassContext& ctx, const std::optional<DeletionAnswer>& answer);

}  // namespace quillory
