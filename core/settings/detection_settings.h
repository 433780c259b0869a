// Detection settings: which note kinds the program may detect on its own, and
// whether due reminders are on. Stored as one JSON object under settings key
// "detection":
//   {"enabled":{"link":false,...},"reminders":true,"remindersSince":"<stamp text>"}
// "enabled" holds only the kinds ever switched; a switch missing there, or not a
// boolean, counts as on. "remindersSince" is the moment reminders last went
// from off to on; the reminder queries read it straight from the stored JSON.
//
// Loading never fails on a stored value (a damaged one reads as the defaults);
// only the database can fail it. A save edits the stored object in one write
// transaction and keeps members it does not know. Thread safety: the functions
// run on the caller's connection (load) or take the store's connection lock
// (update, save).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/detection/detect_options.h"
#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/store/connection.h"

namespace quillory {

class Store;

struct DetectionSettings {
  KindSwitches enabled;
  bool reminders = false;

  bool operator==(const DetectionSettings&) const = default;
};

// A change of the settings: `kind` and `enabled` come together or not at all.
struct DetectionSettingsPatch {
  std::optional<std::string> kind;
  std::optional<bool> enabled;
  std::optional<bool> reminders;
};

// The settings a stored "detection" value stands for (any JSON value; what is
// not an object reads as the empty object).
[[nodiscard]] DetectionSettings detection_settings_from_json(const nlohmann::json& stored);

// Reads the "detection" row; a missing row or unreadable text gives the defaults
// (every switch on, reminders off). Fails only on a database failure.
[[nodiscard]] Result<DetectionSettings> detection_settings_load(Connection& conn);

// Checks the patch (`invalid_input` "choose a detection kind" when kind and
// enabled do not come together or kind is not one of the nine names), then saves it.
[[nodiscard]] Result<DetectionSettings> detection_settings_update(const Store& store,
                                                                  const DetectionSettingsPatch& patch);

// Applies a checked patch in one write transaction and answers the settings
// read back from the written object. A patch that names nothing rewrites the
// stored object as it stands.
[[nodiscard]] Result<DetectionSettings> detection_settings_save(const Store& store,
                                                                const DetectionSettingsPatch& patch);

}  // namespace quillory
