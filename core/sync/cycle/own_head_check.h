// The pass's check of this device's own head file on the drive: the copy
// there must be one this device wrote (its etag or its bytes among the last
// own writes) unless it is behind this store's count of written files. A head
// written by another store under this device's id (a copied data folder)
// stops the pass with CopiedStore before anything is written. A store that
// lost its sync state adopts the drive head's numbering.
#pragma once

#include <optional>
#include <string>

#include "core/sync/cycle/pass_context.h"
#include "core/sync/files/head_file.h"

namespace quillory {

// What the pass learnt of its own head file on the drive.
struct DriveHead {
  bool found = false;
  std::string etag;
  std::optional<HeadFile> parsed;  // none when missing or unreadable
};

// Creates this device's notes folder when it has no head file yet.
[[nodiscard]] PassStep sync_own_head_check(SyncPassContext& ctx, DriveHead& out);

}  // namespace quillory
