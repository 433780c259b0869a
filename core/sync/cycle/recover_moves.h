// The recovery checks of one batch of a stack's known notes, run by the
// recovery prelude of a sync pass while the stack is marked rejoin or
// catch_up. One write transaction per batch of at most 200 note ids.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/cycle/pass_context.h"

namespace quillory {

// `device_folders`: the device ids with a folder in the stack's devices
// folder; `drive_notes`: every note id with a note file in any of them.
// Answers the notes whose version on the drive the pull must take in.
[[nodiscard]] Result<std::vector<std::string>> store_write_sync_note_moves(
    const Store& store, std::span<const std::string> note_ids, RecoveryMode mode, std::string_view device_id,
    std::string_view stack_id, const std::set<std::string>& device_folders, const std::set<std::string>& drive_notes);

}  // namespace quillory
