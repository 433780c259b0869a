// The writes of `sync_order_place`: the place each note of a stack holds in
// the stack's synced order, kept for notes that come into the stack later
// (the schema's triggers give them their rank from it).
//
// Each runs on the caller's connection inside the caller's write transaction.
// Failures are `busy` or `db`.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Drops every place of the stack.
[[nodiscard]] Status sync_order_places_clear(Connection& conn, std::string_view stack_id);

// Sets the note's place in the stack's order.
[[nodiscard]] Status sync_order_place_put(Connection& conn, std::string_view stack_id, std::string_view note_id,
                                          std::int64_t place);

}  // namespace quillory
