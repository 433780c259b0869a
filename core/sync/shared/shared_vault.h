// The Vault's step of the shared-file pass on one drive: publish this PC's
// key record as "devices/{id}/vault.json" (or remove the file when there is
// none), choose the record that takes precedence among all PCs on the drive
// and hand it to the Vault's store of the drive's key.
//
// Runs inside the pass, under its "shared.json" key lock; takes the store's
// connection lock per read and never holds it across a drive call.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/drive/cloud_drive.h"

namespace quillory {

// `others` are the other PCs' ids on the drive in ascending order. Answers
// whether the Vault's drive-key answer changed, or the drive problem that
// ended the step (a "fmt" above 1 is DriveErrorKind::too_new), or a store
// failure.
[[nodiscard]] Result<DriveResult<bool>> sync_shared_vault_run(const Store& store, CloudDrive& drive,
                                                              std::string_view provider,
                                                              std::span<const std::string> others);

}  // namespace quillory
