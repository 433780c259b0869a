/*
 * Tries the replacement of recent backups once and reduces its result to a flag; the cause goes to
 * the log, since the caller gets no error value.
 */
#include "desktop/app/todays_backup.h"

#include "core/backup/snapshot_taking.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

bool vault_refresh_today_backup(const Store& store) {
  auto replaced = backup_replace_recent(store);
  // `replaced` is true on success and the answer is true on failure, so the sense flips here.
  if (replaced) return false;
  log_warn(kLogCommandsVault, "a seal could not replace today's backup: " +
                                  command_error_log_text(command_error_from_core(replaced.error())));
  return true;
}

}  // namespace quillory::desktop
