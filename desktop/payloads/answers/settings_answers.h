// The settings records as the settings screens receive them (general,
// appearance, editor, detection) and the answer of a general settings save.
//
// The records themselves are the core's (core/settings/), which store them in
// their own form; this header adds the form the page receives. Written like
// every record of this layer (data_model_records.h): one compact object, keys
// in the answer's order (which is not always the order the core declares its
// members in), every key present, absent optional values as null. No key is
// ever left out here.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include "core/json/json_writer.h"
#include "core/settings/appearance_settings.h"
#include "core/settings/detection_settings.h"
#include "core/settings/editor_preferences.h"
#include "core/settings/general_settings.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

// The answer of a general settings save; `login_item_not_updated` when the
// settings were saved but the login item could not follow `launch_at_login`.
struct GeneralSettingsSaved {
  GeneralSettings settings;
  bool login_item_not_updated = false;
};

void json_write(JsonWriter& w, const GeneralSettings& v);
void json_write(JsonWriter& w, const GeneralSettingsSaved& v);
void json_write(JsonWriter& w, const AppearanceSettings& v);
void json_write(JsonWriter& w, const EditorPreferences& v);
// {"enabled":{the nine switches in their order},"reminders":..}
void json_write(JsonWriter& w, const DetectionSettings& v);

}  // namespace quillory
