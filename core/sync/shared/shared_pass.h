// The shared-file pass on one drive: every other PC's shared file, then this
// PC's own, is merged into the local tag colours, smart stacks and
// tombstones (each file its own transaction); then this PC's file is
// rewritten from the merged store when its bytes differ; then the Vault's
// step publishes this PC's key record and hands the newest one on
// (sync_shared_vault_run).
//
// A drive error other than not found, or a file "too new" for this program,
// ends the pass with that problem (files applied so far stay applied); a
// database failure ends it with the CoreError. Another PC's file that does
// not read is passed over; this PC's own is then rewritten from the store.
//
// Lock order: the store's "shared.json" key lock for the whole pass, then the
// connection lock per read and transaction; never held across a drive call.
// Runs on a plain thread: the drive blocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/drive/cloud_drive.h"

namespace quillory {

struct SharedSyncOutcome {
  std::optional<DriveError> problem;  // too new is DriveErrorKind::too_new
  bool changed = false;               // an applied file changed the store
  bool vault_changed = false;         // the Vault step's answer
};

// The lock key no stack id can equal.
inline constexpr std::string_view kSharedPassLockKey = "shared.json";

[[nodiscard]] Result<SharedSyncOutcome> sync_shared_run(const Store& store, CloudDrive& drive,
                                                        std::string_view provider);

}  // namespace quillory
