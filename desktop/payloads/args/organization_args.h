// Organization arguments: the patch of set_organization_settings (the core's
// `OrganizationSettingsPatch`, core/organization/organization_types.h).
//
// Every key may be left out; a missing key and null both leave the setting
// unchanged, except `later`, which reads a missing key as false and refuses
// null. Keys the record does not have are skipped. The array form needs the
// first five values. The reader checks JSON kinds only; the apply step judges
// the values. Pure reader; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/organization/organization_types.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, OrganizationSettingsPatch& out);

// `patch` of set_organization_settings.
[[nodiscard]] ArgResult<OrganizationSettingsPatch> ipc_arg_organization_settings_patch(
    std::string_view command, const InvokePayload& payload);

}  // namespace quillory
