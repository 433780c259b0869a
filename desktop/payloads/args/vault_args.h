// Vault arguments: the patch of set_vault_settings (the core's
// `VaultSettingsPatch`, core/settings/vault_settings.h).
//
// Every key may be left out; a missing key and null both leave the setting
// unchanged, and an array needs no value. Keys the record does not have are
// skipped. The reader checks JSON kinds and integer ranges only; the apply
// step judges the value. Pure reader; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/settings/vault_settings.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, VaultSettingsPatch& out);

// `patch` of set_vault_settings.
[[nodiscard]] ArgResult<VaultSettingsPatch> ipc_arg_vault_settings_patch(std::string_view command,
                                                                         const InvokePayload& payload);

}  // namespace quillory
