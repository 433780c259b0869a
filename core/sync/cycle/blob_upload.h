// Sending one picture of a synced stack to the stack's attachments folder on
// the drive. A picture whose local file cannot be read, or no longer matches
// its hash, is passed over quietly and looked at again later; a blob already
// on the drive is recorded without counting. Runs inside a pass.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/cycle/pass_context.h"

namespace quillory {

// Uploads the picture with put_if_absent (making the attachments folder once
// on not_found) and records it as on the drive; counts pictures sent.
[[nodiscard]] PassStep sync_blob_upload(SyncPassContext& ctx, std::string_view hash);

// One write transaction: the picture is on the drive for the stack.
[[nodiscard]] Status sync_blob_record_sent(const Store& store, std::string_view stack_id, std::string_view hash);

}  // namespace quillory
