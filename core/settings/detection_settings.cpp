// Loading and saving the "detection" settings object.
#include "core/settings/detection_settings.h"

#include "core/json/json_read.h"
#include "core/store/settings_table.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {


DetectionSettings detection_settings_from_json(const nlohmann::json& stored) {
  DetectionSettings out;
  if (!stored.is_object()) return out;
  if (auto enabled = stored.find("enabled"); enabled != stored.end() && enabled->is_object()) {
    // The loop walks the known names, not the stored members, so an unknown kind is ignored. A
    // switch that is missing or not a boolean keeps its default.
    for (std::size_t i = 0; i < kKindSwitchNames.size(); ++i) {
      auto member = enabled->find(std::string(kKindSwitchNames[i]));
      if (member != enabled->end() && member->is_boolean()) kind_switch_set(out.enabled, i, member->get<bool>());
    }
  }
  if (auto reminders = stored.find("reminders"); reminders != stored.end() && reminders->is_boolean()) {
    out.reminders = reminders->get<bool>();
  }
  return out;
}

Result<DetectionSettings> detection_settings_load(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, "detection"));
  return detection_settings_from_json(object);
}

Result<DetectionSettings> detection_settings_update(const Store& store, const DetectionSettingsPatch& patch) {
  // True when both are present or both absent. A patch with just `reminders` therefore passes,
  // while a kind without a value is refused.
  const bool paired = patch.kind.has_value() == patch.enabled.has_value();
  if (!paired || (patch.kind && !kind_switch_index(*patch.kind))) {
    return fail(CoreError::invalid_input("choose a detection kind"));
  }
  return detection_settings_save(store, patch);
}

// Makes no check of its own: a kind is written under whatever name the patch carries, so patches
// should come through detection_settings_update.
Result<DetectionSettings> detection_settings_save(const Store& store, const DetectionSettingsPatch& patch) {
  return store_write(store, [&](Connection& conn) -> Result<DetectionSettings> {
    // A stored value that no longer parses is read as the empty object here
    // too, as the loader reads it, so the user can always change a setting.
    QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, "detection"));
    nlohmann::json& stored = object;

    if (patch.kind && patch.enabled) {
      auto enabled = stored.find("enabled");
      // Starting from a copy of the stored switches keeps the other kinds. If "enabled" is missing
      // or not an object, a new one is begun with this single switch.
      nlohmann::json switches =
          enabled != stored.end() && enabled->is_object() ? *enabled : nlohmann::json::object();
      switches[*patch.kind] = *patch.enabled;
      stored["enabled"] = std::move(switches);
    }
    if (patch.reminders) {
      auto current = stored.find("reminders");
      // Must be worked out before "reminders" is overwritten below. A missing or non-boolean value
      // counts as off, so turning reminders on then sets a new stamp, while sending true again
      // when they are already on keeps the old one.
      const bool were_on = current != stored.end() && current->is_boolean() && current->get<bool>();
      if (*patch.reminders && !were_on) stored["remindersSince"] = time_format_stamp(time_now_ms());
      stored["reminders"] = *patch.reminders;
    }

    QUILLORY_TRY(settings_put_json(conn, "detection", settings_json_text(stored)));
    // Runs on the same connection inside the transaction, so it sees the row just written.
    return detection_settings_load(conn);
  });
}

}  // namespace quillory
