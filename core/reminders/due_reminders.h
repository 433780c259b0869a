// Due reminders, the core's side: which to-dos count as due, and the
// bookkeeping (table reminder_deliveries) that keeps one due time from being
// reminded twice.
//
// A to-do is pending while it is open (not checked, archived, trashed or
// sealed, its stack not archived), its due time lies at or after the
// detection settings' "remindersSince", and no delivery row holds that same
// due time. Moving the due time makes the note pending again. All times are
// UTC instants compared as stamp text, so a clock change of the local zone
// never moves a reminder. Any thread may call these with a shared Store.
#pragma once

#include <optional>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// Claims the earliest pending to-do due at or before `now` (ties by note id)
// and answers true; false when reminders are off, "remindersSince" is missing
// or unreadable, or nothing is due. One write transaction: two callers never
// claim the same due time, and a failure leaves no delivery row.
[[nodiscard]] Result<bool> reminder_claim_due(const Store& store, Timestamp now);

// The earliest pending due time, however far ahead; none when reminders are
// off or nothing is pending. For planning the next wake-up.
[[nodiscard]] Result<std::optional<Timestamp>> reminder_next_due_read(const Store& store);

}  // namespace quillory
