// The manual order of a stack's notes: moving one live note to just before
// another live note of the same stack, or to the end.
//
// Every successful move renumbers all the stack's live notes 1, 2, 3 ... in
// their new order (archived and trashed notes keep their ranks) and stamps the
// stack's order_stamp with a hybrid-clock stamp and this PC's device id, which
// is what sync carries for the order. The rank sequence runs across both pin
// groups, but a note may only be put before a note of its own group, since
// the stream always shows the pinned group first. No change-log row is
// written and no note's modified_at or touched_at moves.
//
// Any thread may call the entry with a shared Store.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

// The body, inside the caller's write transaction. `not_found` when the stack
// has no live notes or either note is not one of them; `invalid_input` "notes
// must share a pin group" when the two notes are in different pin groups.
// Moving a note before itself writes nothing and succeeds.
[[nodiscard]] Status store_notes_reorder(Connection& conn, std::string_view device_id, std::string_view stack_id,
                                         std::string_view note_id, std::optional<std::string_view> before_id);

// The same in a write transaction of its own.
[[nodiscard]] Status store_notes_reorder(const Store& store, std::string_view stack_id, std::string_view note_id,
                                         std::optional<std::string_view> before_id);

}  // namespace quillory
