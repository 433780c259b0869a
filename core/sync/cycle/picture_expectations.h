// The receiving side's picture bookkeeping: which pictures a pulled note
// needs that are neither here nor lately refused, storing a picture that
// arrived from the drive, and the pictures this PC failed to get
// (`sync_expected`): when each was first missed, last tried and last refused,
// which are due for another try, and forgetting the old ones no note needs.
//
// A refused picture (bytes that are not what their name says, or that the
// store will not take) waits a day before it is asked for again; a picture
// that was simply missing is asked for at every pull. Times are bound as
// stamp text, which orders as the instants it names.
//
// Each entry is one read or one write transaction of its own under the
// connection lock. Failures are `busy` or `db`; storing the bytes may also
// answer the store's `invalid_input` for a picture it refuses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// Of `hashes`, in their order, those with no picture row here and no refusal after `refused_after`.
[[nodiscard]] Result<std::vector<std::string>> sync_blob_present_or_refused(const Store& store,
                                                                           std::span<const std::string> hashes,
                                                                           Timestamp refused_after);

// Stores picture bytes from the drive under `hash` (the caller checked that
// the bytes hash to it), links the notes that waited for it and records that
// the stack's folder holds it. One write transaction.
[[nodiscard]] Status sync_blob_store_received(const Store& store, std::string_view stack_id, std::string_view hash,
                                              std::span<const std::uint8_t> bytes, Timestamp created_at);

// The picture was not got: remembered as expected (refused or missing),
// unless it is here after all, which settles its arrival. One write transaction.
[[nodiscard]] Status sync_expected_note_tx(const Store& store, std::string_view hash, Timestamp now, bool refused);

struct ExpectedDue {
  bool any = false;                  // whether anything is expected at all
  std::vector<std::string> expired;  // first missed at or before the cutoff; only when `any`
};
[[nodiscard]] Result<ExpectedDue> sync_expected_due(const Store& store, Timestamp cutoff);

// Forgets the given expectations first missed at or before `cutoff` that no body references.
[[nodiscard]] Status sync_expected_expire(const Store& store, std::span<const std::string> hashes, Timestamp cutoff);

// The stack's expected pictures (some note of the stack references them) not
// refused after `refused_after`, least recently tried first.
[[nodiscard]] Result<std::vector<std::string>> sync_expected_for_stack(const Store& store, std::string_view stack_id,
                                                                      Timestamp refused_after);

}  // namespace quillory
