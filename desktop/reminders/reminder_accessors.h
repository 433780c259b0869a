// The due reminders' store work through AppState: claiming the next due
// to-do (its delivery is recorded in the same transaction; no event goes
// out) and reading the earliest due time still to announce. Both answer
// `no_store` while no store is open.
// Threads: blocking-pool threads only (the store slot is taken).
#pragma once

#include <optional>

#include "core/time/time.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

// Whether one to-do due at or before `now` was found and recorded.
[[nodiscard]] Answer<bool> state_reminders_take_due(AppState& app, Timestamp now);
// The earliest due time of a to-do not yet announced (past ones included),
// none when reminders are off or nothing is left.
[[nodiscard]] Answer<std::optional<Timestamp>> state_reminders_next_due(AppState& app);

}  // namespace quillory::desktop
