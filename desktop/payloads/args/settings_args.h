// Settings patch arguments: the records through which five settings commands
// change one settings record each (`patch`), and the whole backup record of
// set_backup_settings (`settings`).
//
// Every key of a patch may be left out; a missing key and null both leave the
// setting unchanged, except `later` of OrganizationSettingsPatch, which reads
// a missing key as false and refuses null. A `Patch` member is used only where
// a setting can also be emptied. Keys a record does not have are skipped. In
// the array form each record needs the values that have no default: none for
// GeneralSettingsPatch, VaultSettingsPatch and BackupSettings, all six of
// EditorPreferencesPatch, all three of DetectionSettingsPatch, the first five
// of OrganizationSettingsPatch. The readers check JSON kinds and integer
// ranges only; the apply steps judge the values. The records are the core's
// (core/settings/, core/organisation/, core/detection_settings.h); their
// readers from the page live here. Pure readers; any thread.
#pragma once

#include <string_view>

#include "core/settings/detection_settings.h"
#include "core/json/json_view.h"
#include "core/organization/organization_types.h"
#include "core/settings/backup_settings.h"
#include "core/settings/editor_preferences.h"
#include "core/settings/general_settings.h"
#include "core/settings/vault_settings.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, GeneralSettingsPatch& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, EditorPreferencesPatch& out);
// The core's DetectionSettingsPatch (core/detection_settings.h) as the page sends it.
[[nodiscard]] JsonStatus json_read(const JsonView& v, DetectionSettingsPatch& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, OrganizationSettingsPatch& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, VaultSettingsPatch& out);
// Every key may be left out and takes its default; null is refused for
// `schedule`, `keepDaily` and `keepWeekly`. Read by the core's reader of the
// record (core/settings/backup_settings.h), so the page and the stored value
// follow one set of rules.
[[nodiscard]] JsonStatus json_read(const JsonView& v, BackupSettings& out);

// `patch` of set_general_settings, set_editor_preferences,
// set_detection_settings, set_organization_settings and set_vault_settings.
[[nodiscard]] ArgResult<GeneralSettingsPatch> ipc_arg_general_settings_patch(std::string_view command,
                                                                             const InvokePayload& payload);
[[nodiscard]] ArgResult<EditorPreferencesPatch> ipc_arg_editor_preferences_patch(std::string_view command,
                                                                                 const InvokePayload& payload);
[[nodiscard]] ArgResult<DetectionSettingsPatch> ipc_arg_detection_settings_patch(std::string_view command,
                                                                                 const InvokePayload& payload);
[[nodiscard]] ArgResult<OrganizationSettingsPatch> ipc_arg_organization_settings_patch(
    std::string_view command, const InvokePayload& payload);
[[nodiscard]] ArgResult<VaultSettingsPatch> ipc_arg_vault_settings_patch(std::string_view command,
                                                                         const InvokePayload& payload);
// `settings` of set_backup_settings: the whole record, missing keys taking
// their defaults (not the stored values).
[[nodiscard]] ArgResult<BackupSettings> ipc_arg_backup_settings(std::string_view command,
                                                                const InvokePayload& payload);

}  // namespace quillory
