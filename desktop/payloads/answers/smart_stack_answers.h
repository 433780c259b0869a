// The answers of the smart stack commands: the page's form of a smart stack
// (core/settings/smart_stack.h) and a page of a smart stack (the core's
// SmartStackIndex, core/smart_stacks/smart_stack_index.h).
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null. Exception: a smart stack without a tag leaves `tag` out.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/json/json_writer.h"
#include "core/settings/smart_stack.h"
#include "core/smart_stacks/smart_stack_index.h"
#include "desktop/payloads/answers/data_model_records.h"

namespace quillory {

// A smart stack (core/settings/smart_stack.h) as the page receives it: the
// stored form without its change stamp, written by the core's own writer.
void json_write(JsonWriter& w, const SmartStack& v);
// Both counts carry the number of rows, in another order than the stream's,
// and the filters follow.
void json_write(JsonWriter& w, const SmartStackIndex& v);

}  // namespace quillory
