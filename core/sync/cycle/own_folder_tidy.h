// Keeping this device's folder of a synced stack small and whole: note files
// marked gone are taken off the drive, note files every fresh peer has read
// past are removed once their note left the stack (or was superseded, or was
// purged 30 days ago), and two files of one name (a drive may hold both after
// a lost answer) are folded back into one. Runs inside a pass; each drive
// delete comes before the store write that records it.
#pragma once

#include "core/sync/cycle/pass_context.h"

namespace quillory {

// Deletes the files whose record says gone and clears those records.
[[nodiscard]] PassStep sync_pass_remove_gone(SyncPassContext& ctx);

// The last step of a pass.
[[nodiscard]] PassStep sync_pass_tidy_own_folder(SyncPassContext& ctx);

}  // namespace quillory
