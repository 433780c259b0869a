// Settings patch arguments: the records through which four settings commands
// change one settings record each (`patch`): general, appearance, editor and
// detection.
//
// Every key of a patch may be left out; a missing key and null both leave the
// setting unchanged. A `Patch` member is used only where a setting can also be
// emptied. Keys a record does not have are skipped. In the array form each
// record needs the values that have no default: none for GeneralSettingsPatch
// and AppearanceSettingsPatch, all six of EditorPreferencesPatch, all three of
// DetectionSettingsPatch. The readers check JSON kinds and integer ranges
// only; the apply steps judge the values. The records are the core's
// (core/settings/); their readers from the page live here. Pure readers; any
// thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/settings/appearance_settings.h"
#include "core/settings/detection_settings.h"
#include "core/settings/editor_preferences.h"
#include "core/settings/general_settings.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, GeneralSettingsPatch& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, AppearanceSettingsPatch& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, EditorPreferencesPatch& out);
// The core's DetectionSettingsPatch (core/settings/detection_settings.h) as the page sends it.
[[nodiscard]] JsonStatus json_read(const JsonView& v, DetectionSettingsPatch& out);

// `patch` of set_general_settings, set_appearance_settings,
// set_editor_preferences and set_detection_settings.
[[nodiscard]] ArgResult<GeneralSettingsPatch> ipc_arg_general_settings_patch(std::string_view command,
                                                                             const InvokePayload& payload);
[[nodiscard]] ArgResult<AppearanceSettingsPatch> ipc_arg_appearance_settings_patch(std::string_view command,
                                                                                   const InvokePayload& payload);
[[nodiscard]] ArgResult<EditorPreferencesPatch> ipc_arg_editor_preferences_patch(std::string_view command,
                                                                                 const InvokePayload& payload);
[[nodiscard]] ArgResult<DetectionSettingsPatch> ipc_arg_detection_settings_patch(std::string_view command,
                                                                                 const InvokePayload& payload);

}  // namespace quillory
