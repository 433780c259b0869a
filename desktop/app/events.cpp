/*
 * Sends the app's events through its sink, numbering data changes per area and refreshing the tray
 * after the two vault events.
 */
#include "desktop/app/events.h"

#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

void emit_data_changed(AppState& app, std::span<const Area> areas) {
  for (Area area : areas) {
    const auto i = static_cast<std::size_t>(area);
    std::lock_guard ordered(app.area_emit_order[i]);
    // fetch_add returns the old value, hence the + 1: a counter at 4 becomes 5 and the event
    // carries 5.
    const std::uint64_t version = app.area_versions[i].fetch_add(1, std::memory_order_acq_rel) + 1;
    app.events->emit("data-changed", data_changed_to_json_value({area, version}).dump());
  }
}

void app_state_emit_json(AppState& app, std::string_view name, std::string payload_json) {
  app.events->emit(name, std::move(payload_json));
  if (name == "vault-locked" || name == "vault-unlocked") app.events->vault_changed();
}

void app_state_emit(AppState& app, std::string_view name) { app_state_emit_json(app, name, "null"); }

}  // namespace quillory::desktop
