// The checks a stack's pass runs over every note the stack knows when this
// PC's bookkeeping of the stack cannot be trusted: after a gap (rejoin: a new
// device id, sync switched off and on again) or after a restore from a
// backup (catch-up). Each check compares the note here, the version this PC
// last synced (its base) and the drive's listing, and records what this PC
// must push, puts a note back into the stack it was synced in, holds a
// version for the user, and in a catch-up names the notes whose drive
// version the pull must take in.
//
// Removing notes is never done on the first sight. A check that would
// remove a note defers it; once every batch has run, the removals are
// weighed by the mass-deletion guard: when they are too many (a damaged or
// half-listed drive folder), none is removed and each is marked to be
// written again instead. The final step checks each note once more in its
// own transaction, so a note changed meanwhile is judged as it is now.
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

// What a check does when it finds a note to remove.
enum class RecoveryRemoval : std::uint8_t {
  defer,    // leave the note and name it in `deferred`
  remove,   // delete the note and its change-log rows
  rewrite,  // keep the note and mark it to be written to the drive again
};

struct RecoveryRemovals {
  RecoveryRemoval policy = RecoveryRemoval::defer;
  std::vector<std::string> deferred;
};

[[nodiscard]] Status sync_note_rejoin_check(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                            std::string_view note_id, const RecoveryDriveListing& listing,
                                            RecoveryRemovals& removals);

// True when the drive's version of the note is to be taken in by the pull.
[[nodiscard]] Result<bool> sync_note_catch_up_check(Connection& conn, std::string_view device_id,
                                                    std::string_view stack_id, std::string_view note_id,
                                                    const RecoveryDriveListing& listing, RecoveryRemovals& removals);

struct RecoveryBatch {
  std::vector<std::string> take_in;   // catch-up: notes whose drive version the pull fetches
  std::vector<std::string> removals;  // notes a check would remove, left for the guard
};

// One batch (at most kRecoveryBatchMax ids) in one write transaction.
inline constexpr std::size_t kRecoveryBatchMax = 200;
[[nodiscard]] Result<RecoveryBatch> store_write_sync_note_moves(const Store& store, std::span<const std::string> ids,
                                                                RecoveryMode mode, std::string_view device_id,
                                                                std::string_view stack_id,
                                                                const RecoveryDriveListing& listing);

// The whole recovery of a stack: every note the stack knows, batch by
// batch, then the deferred removals under the guard. Answers the recovery
// set (the notes the catch-up pull takes in; empty for a rejoin). Nothing
// runs in mode none.
[[nodiscard]] Result<std::set<std::string>> sync_recovery_checks(const Store& store, RecoveryMode mode,
                                                                 std::string_view device_id,
                                                                 std::string_view stack_id,
                                                                 const RecoveryDriveListing& listing);

}  // namespace quillory
