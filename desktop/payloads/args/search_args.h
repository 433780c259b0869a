// Search arguments: the stream query of stream_index (the core's
// `StreamQuery`, core/store/stream/stream_query.h) and the search query of
// search and search_vault (the core's `SearchQuery`, core/search/search.h).
//
// Every member of these records has a default, so {} reads as all defaults
// and an array may leave off any number of trailing values; keys a record
// does not have are skipped. The readers do not check that an id or a tag
// exists, nor that a limit is small. Pure readers; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/json/store_enums.h"
#include "core/search/search.h"
#include "core/store/stream/stream_query.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, StreamQuery& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, SearchQuery& out);

// `query` of stream_index.
[[nodiscard]] ArgResult<StreamQuery> ipc_arg_stream_query(std::string_view command, const InvokePayload& payload);
// `query` of search and search_vault.
[[nodiscard]] ArgResult<SearchQuery> ipc_arg_search_query(std::string_view command, const InvokePayload& payload);

}  // namespace quillory
