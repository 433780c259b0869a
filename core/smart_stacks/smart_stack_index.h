// The notes of one smart stack: the live notes of every stack that is not
// archived, narrowed by the smart stack's filter, tag and calendar period and
// listed pinned first, then in the smart stack's sort. Every match is answered;
// there is no paging.
//
// The statement is built from the stream's fixed filter, tag and order texts,
// so no stored value is ever written into SQL: the period's bounds and the tag
// are bound parameters. Runs under the store's connection lock as one read
// without a transaction; any thread may call it with a shared Store.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/records/stack_filters.h"
#include "core/store/store.h"
#include "core/store/stream/stream_query.h"
#include "core/time/time.h"

namespace quillory {

struct SmartStackIndex {
  std::vector<StreamRow> rows;
  std::uint32_t stack_count = 0;     // rows.size()
  std::uint32_t filtered_count = 0;  // rows.size()
  StackFilters filters;              // the smart stack's filter, sort and tag
};

// `now` is the current local date-time, taken once by the caller so both ends
// of the period come from the same moment. An id not in the list, or a stored
// list that does not validate: `invalid_input` "invalid smart stack".
[[nodiscard]] Result<SmartStackIndex> smart_stack_index_query(const Store& store, std::string_view id,
                                                              const DateTime& now);

}  // namespace quillory
