// Backup arguments: the whole backup record of set_backup_settings
// (`settings`, the core's `BackupSettings`, core/settings/backup_settings.h).
//
// Every key may be left out and takes its default; null is refused for
// `schedule`, `keepDaily` and `keepWeekly`; keys the record does not have are
// skipped, and an array needs no value. Read by the core's reader of the
// record from the page's value, so the page and the stored value follow one
// set of rules. Pure reader; any thread.
#pragma once

#include <string_view>

#include "core/settings/backup_settings.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

// `settings` of set_backup_settings: the whole record, missing keys taking
// their defaults (not the stored values).
[[nodiscard]] ArgResult<BackupSettings> ipc_arg_backup_settings(std::string_view command,
                                                                const InvokePayload& payload);

}  // namespace quillory
