// The answers of the tag commands that are not tags: the tag list with
// counts, the core's TagWithCount (core/store/tags/tag_reads.h).
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/json/json_writer.h"
#include "core/store/tags/tag_reads.h"

namespace quillory {

// {"tag":..,"count":..}, the count being the notes outside the Trash.
void json_write(JsonWriter& w, const TagWithCount& v);

}  // namespace quillory
