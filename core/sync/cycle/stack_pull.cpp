// Stand-in for the pull until the real one lands: reads and writes nothing.
#include "core/sync/cycle/stack_pull.h"

namespace quillory {

PullResult sync_stack_pull(SyncPassContext& ctx, const std::optional<DeletionAnswer>& answer) {
  // Replaced by the real pull.
  (void)ctx;
  (void)answer;
  return pull_finished(false);
}

}  // namespace quillory
