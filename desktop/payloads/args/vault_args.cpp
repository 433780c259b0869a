/*
 * Reads the `patch` argument into a VaultSettingsPatch through a field table built on first use.
 */
#include "desktop/payloads/args/vault_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

// The single entry is defaulted, so {} and [] both give an untouched patch. A key added later goes
// after it, to keep [10] meaning ten unlock minutes.
const JsonRecord<VaultSettingsPatch>& vault_patch_record() {
  static const JsonRecord<VaultSettingsPatch> record(
      "VaultSettingsPatch", {
                                json_field("unlockMinutes", &VaultSettingsPatch::unlock_minutes).defaulted(),
                            });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, VaultSettingsPatch& out) { return vault_patch_record().read(v, out); }

ArgResult<VaultSettingsPatch> ipc_arg_vault_settings_patch(std::string_view command, const InvokePayload& payload) {
  return read_arg<VaultSettingsPatch>(command, "patch", payload);
}

}  // namespace quillory
