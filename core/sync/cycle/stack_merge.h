// Merging the records a stack's properties and manual order travel in: the
// later stamp wins, field by field for the five properties and as one whole
// record for the order. Every PC merging the same two records picks the same
// winner. Pure functions; any thread.
#pragma once

#include "core/sync/files/head_file.h"
#include "core/sync/stack_fields.h"

namespace quillory {

// Each of name, color, theme, view and claude taken whole (stamp, value, other
// members) from the side that wins it; the stack object's other members merged
// key by key. `first` is the local side where there is one.
[[nodiscard]] StackFields merge_stack_fields(const StackFields& first, const StackFields& second);

// One of the two, whole: the stamped one, the later stamp, the greater device
// at one instant; with equal stamps (or none) the one whose file text sorts
// higher, `first` when equal.
[[nodiscard]] const OrderFile& merge_order_files(const OrderFile& first, const OrderFile& second);

}  // namespace quillory
