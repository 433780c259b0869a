// The daily listing of a stack's attachments folder on the drive, which
// corrects what this device believes is there (`sync_blob`), and the walk
// after it that uploads every picture the stack's notes reference and the
// drive lacks, within a 64 MiB budget per pass. Runs inside a pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/cycle/pass_context.h"
#include "core/time/time.h"

namespace quillory {

struct BlobsListingDue {
  std::optional<std::string> listed_at;  // the column as stored; none without a row or value
  bool sync_attachments = true;
};
[[nodiscard]] Result<BlobsListingDue> sync_blobs_listing_due(const Store& store, std::string_view stack_id);

// One write transaction: rows of blobs believed present but not listed go;
// each listed blob gets a row, except those deleted earlier in this pass.
[[nodiscard]] Status sync_blobs_listed_apply(const Store& store, std::string_view stack_id,
                                             const std::vector<std::string>& listed,
                                             const std::vector<std::string>& taken_off);

[[nodiscard]] Status sync_blobs_listed_at_set(const Store& store, std::string_view stack_id, Timestamp at);

// (hash, bytes) of the pictures the stack's notes reference (held notes left
// out) that have no row for the stack, in hash order.
[[nodiscard]] Result<std::vector<std::pair<std::string, std::int64_t>>> sync_stack_blobs_all(
    const Store& store, std::string_view stack_id);

// Lists the folder when due; sets the context's pictures-listed flag.
[[nodiscard]] PassStep sync_pass_list_blobs(SyncPassContext& ctx, const std::vector<std::string>& taken_off);

// Uploads what the listing showed missing; advances blobs_listed_at only when
// the walk reached its end.
[[nodiscard]] PassStep sync_pass_blob_walk(SyncPassContext& ctx);

}  // namespace quillory
