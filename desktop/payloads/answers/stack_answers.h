// The answers of the stack commands that are not stacks: the stack list with
// counts, the core's StackWithCount (core/store/stacks/stack_rows.h).
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/json/json_writer.h"
#include "core/store/stacks/stack_rows.h"

namespace quillory {

// A row of the stack list: {"stack":..,"count":..}, the count being the
// stack's live notes.
void json_write(JsonWriter& w, const StackWithCount& v);

}  // namespace quillory
