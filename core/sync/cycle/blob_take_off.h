// Pictures leaving the drive: the take-off marks of one stack's picture rows
// (`sync_blob.take_off`), the list of blobs to delete from the stack's
// attachments folder, settling a row after its blob was deleted, and the
// pass's step that does the deleting. Marks given while a pass runs survive
// it: a row is dropped only with the count the pass read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/cycle/pass_context.h"

namespace quillory {

// One write transaction: the stack's marked rows as (hash, count); rows whose
// picture some body of any stack still references are dropped instead of
// listed (the blob stays on the drive).
[[nodiscard]] Result<std::vector<std::pair<std::string, std::int64_t>>> sync_blob_take_off_list(
    const Store& store, std::string_view stack_id);

// Drops the row when it still holds `count` marks.
[[nodiscard]] Status sync_blob_take_off_done(const Store& store, std::string_view stack_id, std::string_view hash,
                                             std::int64_t count);

// Deletes each listed blob from the drive and settles its row; `taken_off`
// receives the hashes deleted.
[[nodiscard]] PassStep sync_pass_take_off(SyncPassContext& ctx, std::vector<std::string>& taken_off);

}  // namespace quillory
