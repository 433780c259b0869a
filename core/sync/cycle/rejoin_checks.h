// The checks a stack's pass runs over every note the stack knows when this
// PC's bookkeeping of the stack cannot be trusted: after a gap (rejoin: a new
// device id, sync switched off and on again) or after a restore from a
// backup (catch-up). Each check compares the note here, the version this PC
// last synced (its base) and the drive's listing, and records what this PC
// must push, puts a note back into the stack it was synced in, holds a
// version for the user, and in a catch-up names the notes whose drive
// version the pull must take in.
//
// A note that this PC synced, left unchanged and no longer finds on the
// drive, while the device that wrote its last version still has a folder
// there, was removed by that device: the check removes it here too, however
// many of the stack's notes go that way. Writing such notes again would
// bring back, on every PC, what another PC purged.
//
// The checks run inside the caller's write transaction; the batch and the
// whole-recovery entries open their own (one per batch of at most 200
// notes) and take the connection lock only for each.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/cycle/pass_context.h"

namespace quillory {

// The stack's folders on the drive, as listed at the start of the pass.
struct RecoveryDriveListing {
  std::set<std::string> devices;  // device ids with a folder
  std::set<std::string> notes;    // note ids with a file in any of them
};

[[nodiscard]] Status sync_note_rejoin_check(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                            std::string_view note_id, const RecoveryDriveListing& listing);

// True when the drive's version of the note is to be taken in by the pull.
[[nodiscard]] Result<bool> sync_note_catch_up_check(Connection& conn, std::string_view device_id,
                                                    std::string_view stack_id, std::string_view note_id,
                                                    const RecoveryDriveListing& listing);

// One batch (at most kRecoveryBatchMax ids) in one write transaction; in a
// catch-up, the notes whose drive version the pull fetches.
inline constexpr std::size_t kRecoveryBatchMax = 200;
[[nodiscard]] Result<std::vector<std::string>> store_write_sync_note_moves(const Store& store,
                                                                           std::span<const std::string> ids,
                                                                           RecoveryMode mode,
                                                                           std::string_view device_id,
                                                                           std::string_view stack_id,
                                                                           const RecoveryDriveListing& listing);

// The whole recovery of a stack: every note the stack knows, batch by
// batch. Answers the recovery
// set (the notes the catch-up pull takes in; empty for a rejoin). Nothing
// runs in mode none.
[[nodiscard]] Result<std::set<std::string>> sync_recovery_checks(const Store& store, RecoveryMode mode,
                                                                 std::string_view device_id,
                                                                 std::string_view stack_id,
                                                                 const RecoveryDriveListing& listing);

}  // namespace quillory
