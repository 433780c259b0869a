/*
 * Reads the `settings` argument as one whole BackupSettings, or returns the refusal.
 */
#include "desktop/payloads/args/backup_args.h"

namespace quillory {

ArgResult<BackupSettings> ipc_arg_backup_settings(std::string_view command, const InvokePayload& payload) {
  return read_arg<BackupSettings>(command, "settings", payload);
}

}  // namespace quillory
