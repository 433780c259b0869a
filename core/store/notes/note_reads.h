// Store reads of a stack's notes that copying and exporting a whole stack
// start from. The stream a stack shows is stream_index_query
// (core/store/stream/stream_query.h).
//
// One store read: the connection lock, no transaction; any thread of the
// blocking pool may call it with a shared Store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

// The ids of the stack's notes that are neither archived nor in the Trash,
// oldest first (creation time, then id). Empty for a stack without such notes
// and for an id that names no stack.
[[nodiscard]] Result<std::vector<std::string>> store_read_stack_note_ids(const Store& store,
                                                                          std::string_view stack_id);

}  // namespace quillory
