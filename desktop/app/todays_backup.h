// Replacing today's backup after a seal, so no snapshot taken today keeps the
// note's plain text. It runs inside the seal's store access, after the seal
// succeeded or failed only with scrub_failed; a failure is logged (target
// quillory_desktop_lib::commands::vault) and reported as true, never as an
// error of the seal.
// The replacement removes the last day's snapshots (here and in the mirror)
// for a new one; with none of them there is nothing to replace.
// Threads: the blocking pool, under the store slot's read side.
#pragma once

#include "core/store/store.h"

namespace quillory::desktop {

// True when the replacement failed (backupNotRefreshed).
[[nodiscard]] bool vault_refresh_today_backup(const Store& store);

}  // namespace quillory::desktop
