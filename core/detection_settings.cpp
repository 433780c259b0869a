// Loading and saving the "detection" settings object.
#include "core/detection_settings.h"

#include "core/json/json_read.h"
#include "core/settings.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/time.h"

namespace quillory {

namespace {

constexpr std::string_view kLoad = "SELECT json FROM settings WHERE key='detection'";
// The row holds the whole object as one text, so a save replaces all of it. Callers must merge
// their change into the stored object first.
constexpr std::string_view kSave =
    "INSERT INTO settings(key,json) VALUES('detection',?1) ON CONFLICT(key) DO UPDATE SET json=excluded.json";

// The stored object; a missing row, text that is not JSON and a value that is
// not an object all read as the empty object.
Result<nlohmann::json> stored_object(Connection& conn) {
  // The layers come off in turn: a database error, then a missing row, then an absent text value.
  // Of these, the database error alone is passed on as a failure.
  auto text = absent_if_no_row(query_row(conn, kLoad, Params{}, [](const Row& r) { return r.lenient_text(0); }));
  if (!text) return fail(std::move(text.error()));
  if (*text && **text) {
    auto value = json_parse_value(***text);
    if (value && value->is_object()) return std::move(*value);
  }
  return nlohmann::json::object();
}

}  // namespace

std::optional<std::size_t> kind_switch_index(std::string_view name) {
  for (std::size_t i = 0; i < kKindSwitchNames.size(); ++i) {
    if (kKindSwitchNames[i] == name) return i;
  }
  return std::nullopt;
}

namespace {
// Entry i must name the same switch as kKindSwitchNames[i]. The assertion below compares the
// lengths and not the order, so two swapped entries would compile and make one name control the
// other's field.
bool KindSwitches::*const kSwitchMembers[] = {
    &KindSwitches::code,  &KindSwitches::todo, &KindSwitches::link,   &KindSwitches::secret, &KindSwitches::phone,
    &KindSwitches::color, &KindSwitches::part, &KindSwitches::prompt, &KindSwitches::long_,
};
static_assert(std::size(kSwitchMembers) == kKindSwitchNames.size());
}  // namespace

// The index isn't checked here or in kind_switch_set. It must come from kind_switch_index or stay
// below kKindSwitchNames.size().
bool kind_switch_get(const KindSwitches& switches, std::size_t index) { return switches.*kSwitchMembers[index]; }

void kind_switch_set(KindSwitches& switches, std::size_t index, bool on) { switches.*kSwitchMembers[index] = on; }

// Starts from the defaults and overrides just the members that are present with a boolean value. A
// string or number where a boolean belongs leaves that one default in place and doesn't disturb
// the others.
DetectionSettings detection_settings_from_json(const nlohmann::json& stored) {
  DetectionSettings out;
  if (!stored.is_object()) return out;
  if (auto enabled = stored.find("enabled"); enabled != stored.end() && enabled->is_object()) {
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
  auto object = stored_object(conn);
  if (!object) return fail(std::move(object.error()));
  return detection_settings_from_json(*object);
}

Result<DetectionSettings> detection_settings_update(const Store& store, const DetectionSettingsPatch& patch) {
  // A kind and its new state must come together or both be absent. A patch with a kind alone
  // compares true with false and is refused, while one that carries only `reminders` passes.
  const bool paired = patch.kind.has_value() == patch.enabled.has_value();
  if (!paired || (patch.kind && !kind_switch_index(*patch.kind))) {
    return fail(CoreError::invalid_input("choose a detection kind"));
  }
  return detection_settings_save(store, patch);
}

// Reads, merges and writes within one store_write callback. The kind name isn't checked here and
// becomes a key as given, so it must already be a known one.
Result<DetectionSettings> detection_settings_save(const Store& store, const DetectionSettingsPatch& patch) {
  return store_write(store, [&](Connection& conn) -> Result<DetectionSettings> {
    // A stored value that no longer parses is read as the empty object here
    // too, as the loader reads it, so the user can always change a setting.
    auto object = stored_object(conn);
    if (!object) return fail(std::move(object.error()));
    // The patch is merged into the object as stored, so members this code doesn't know survive the
    // save.
    nlohmann::json& stored = *object;

    if (patch.kind && patch.enabled) {
      auto enabled = stored.find("enabled");
      nlohmann::json switches =
          enabled != stored.end() && enabled->is_object() ? *enabled : nlohmann::json::object();
      switches[*patch.kind] = *patch.enabled;
      stored["enabled"] = std::move(switches);
    }
    if (patch.reminders) {
      auto current = stored.find("reminders");
      const bool were_on = current != stored.end() && current->is_boolean() && current->get<bool>();
      // The stamp moves only when reminders go from off to on, and turning them on again while on
      // keeps the earlier one. The old value has to be read before the assignment below replaces
      // it.
      if (*patch.reminders && !were_on) stored["remindersSince"] = time_format_stamp(time_now_ms());
      stored["reminders"] = *patch.reminders;
    }

    if (auto saved = core_result(execute(conn, kSave, {settings_json_text(stored)})); !saved) {
      return fail(std::move(saved.error()));
    }
    // Reading the row back on the same connection returns the settings just as a later load would
    // interpret them, defaults included.
    return detection_settings_load(conn);
  });
}

}  // namespace quillory
