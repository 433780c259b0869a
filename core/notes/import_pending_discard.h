// Discarding a file's import that will not finish (core/store/import_pending.h):
// its notes and their change-log rows are removed in short transactions, so
// other writers get the lock between them, and the mark goes last, so the
// notes stay unseen throughout. Any thread with a shared Store.
#pragma once

#include <cstdint>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

[[nodiscard]] Status import_pending_discard(const Store& store, std::int64_t mark);

// Every mark left pending, as a process that stopped midway left them.
[[nodiscard]] Status import_pending_discard_all(const Store& store);

}  // namespace quillory
