// The answers of the search and stream commands: search results with their
// hits (the core's SearchResult and SearchHit, core/search/search.h, also
// answered by search_vault) and a page of a stack's stream (StreamIndex,
// core/store/stream/stream_query.h).
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/json/json_writer.h"
#include "core/search/search.h"
#include "core/store/stream/stream_query.h"
#include "desktop/payloads/answers/data_model_records.h"

namespace quillory {

void json_write(JsonWriter& w, const SearchHit& v);
void json_write(JsonWriter& w, const SearchResult& v);
void json_write(JsonWriter& w, const StreamIndex& v);

}  // namespace quillory
