// Applying one PC's shared file to the store in one write transaction: each
// entry that wins against the local entry of its key (by stamp) sets, clears
// or removes a tag colour or a smart stack and keeps the tombstones in step.
// Every stamp read is folded into the hybrid clock, winner or not.
//
// Tag names from another PC create or colour a tag only when they pass the
// tag-name rule unchanged (trimmed already); other names are skipped. A
// definition that does not read or validate, or a new smart stack beyond the
// limit, is skipped; the rest of the file still applies.
#pragma once

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/files/shared_file.h"

namespace quillory {

// Inside the caller's write transaction; answers whether anything changed.
[[nodiscard]] Result<bool> sync_shared_apply_in(Connection& conn, const SharedFile& file);

// One write transaction; a failure rolls it back whole.
[[nodiscard]] Result<bool> sync_shared_apply(const Store& store, const SharedFile& file);

}  // namespace quillory
