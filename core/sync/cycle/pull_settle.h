// The write transaction that ends a pull: re-push marks that other PCs'
// versions made unnecessary are dropped, this PC's own note files that
// another PC overtook are flagged superseded, and the stack's sync state
// (peers, last pull, recovery mark) is saved. All or nothing.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/cycle/peer_after_pull.h"
#include "core/sync/cycle/sync_stack_state.h"

namespace quillory {

[[nodiscard]] Status sync_pull_settle_tx(const Store& store, std::string_view stack_id, const NoteVersions& fetched,
                                         const std::vector<std::pair<std::string, VersionVector>>& superseded,
                                         const SyncStackState& state);

}  // namespace quillory
