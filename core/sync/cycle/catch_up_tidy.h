// The bookkeeping tidy at the end of every stack sync run: change-log rows no
// push will ever take, sync rows of stacks and notes that are gone, picture
// rows of stacks that no longer sync, stale names of own files away from their
// stack, and (once the stack is caught up) the bases of notes purged more
// than 30 days ago shrunk to a marker.
// One write transaction under the connection lock; nothing of it survives a
// failure.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// `caught_up`: the run stopped for nothing and every peer was read to its end.
[[nodiscard]] Status sync_catch_up_tidy(const Store& store, bool caught_up, std::string_view stack_id, Timestamp now);

}  // namespace quillory
