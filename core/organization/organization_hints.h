// Organisation suggestions for one stack: add a tag the note's text already
// names, move it to a stack its text names, look at a note with the same or
// nearly the same text, or archive a note untouched for 30 days or done for
// seven days.
//
// organization_hints_compute only reads; it runs on the caller's connection
// under the connection lock (inside the apply transaction, or through
// organization_hints_read, which takes the lock itself), so every query sees
// one state. The work is bounded: 200 candidates of 4,096 characters, 1,000
// tags, 128 stacks, 2,000 stack-tag pairs, 60 similarity tests per note, and
// the answer stops at 16 suggestions.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/organization/organization_types.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

inline constexpr std::size_t kOrganizationHintsMax = 16;

// The stack's suggestions as of `now`; an unknown or empty stack answers none.
[[nodiscard]] Result<OrganizationHints> organization_hints_compute(Connection& conn, std::string_view stack_id,
                                                                   Timestamp now);

// The same under the store's connection lock, as of the current time.
[[nodiscard]] Result<OrganizationHints> organization_hints_read(const Store& store, std::string_view stack_id);

// The sentence the page shows for a suggestion; `stack_name` only for stack.
[[nodiscard]] std::string organization_hint_label(OrganizationKind kind, std::string_view target,
                                                  std::string_view stack_name);

}  // namespace quillory
