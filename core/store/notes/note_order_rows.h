// A stack's manual order as the notes' rows hold it: each live note's
// manual_rank, ties broken newest first. The stream's reorder and the sync of
// a stack's order file both read and write it here.
//
// Each runs on the caller's connection, the writes inside the caller's write
// transaction. Failures are `busy` or `db`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// A live note (neither trashed nor archived) of a stack in manual order.
struct OrderedNote {
  std::string id;
  bool pinned = false;
};

// The stack's live notes by manual rank, then newest created first, then id
// descending: the order the user sees, equal ranks (0 for new or moved-in
// notes) included.
[[nodiscard]] Result<std::vector<OrderedNote>> notes_in_manual_order(Connection& conn, std::string_view stack_id);

// Sets the note's manual rank, whatever its stack or state.
[[nodiscard]] Status note_set_manual_rank(Connection& conn, std::string_view note_id, std::int64_t rank);

// Sets the rank of the note only while it is a live note of the stack.
[[nodiscard]] Status note_set_live_rank_in_stack(Connection& conn, std::string_view stack_id,
                                                 std::string_view note_id, std::int64_t rank);

// Sets the rank of every live note of the stack to 0.
[[nodiscard]] Status notes_reset_live_ranks(Connection& conn, std::string_view stack_id);

}  // namespace quillory
