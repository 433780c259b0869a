// Settling one push batch after its note files are on the drive: the batch's
// change-log rows go, each written record becomes the note's base (unless the
// stored base already covers it, which earns the note a re-push mark), each
// file gets its OwnFile record, and the stack's state is saved. One write
// transaction; a failure leaves everything as it was, so the next pass writes
// the same files again.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/cycle/push_gather.h"

namespace quillory {

// The change-log rows and the bases, inside the caller's transaction.
[[nodiscard]] Status sync_push_settle_notes(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                            const PushBatch& batch);

// `first_seq`: the sequence number of the batch's first file.
[[nodiscard]] Status sync_push_settle_tx(const Store& store, std::string_view stack_id, std::string_view device_id,
                                         const PushBatch& batch, std::uint64_t first_seq, const SyncStackState& state);

}  // namespace quillory
