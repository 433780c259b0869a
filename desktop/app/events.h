// The events AppState sends to every window.
//
//   emit_data_changed(app, {Area::notes, Area::tags});  // two "data-changed", notes first
//
// "data-changed" {area, version}: for each area in the order given, the area's
// counter is incremented atomically and the event carries the new value (the
// first event of an area in a process carries 1). The increment and its event
// go out under the area's order lock, so every window receives an area's
// versions strictly increasing. It never wakes the sync worker: the write
// accessors do that themselves.
//
// app_state_emit sends an event with a null payload; after "vault-locked" or
// "vault-unlocked" (the whole name compared) it also refreshes the tray.
//
// Threads: any thread; the sink is thread-safe.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "desktop/app/app_state.h"

namespace quillory::desktop {

void emit_data_changed(AppState& app, std::span<const Area> areas);
inline void emit_data_changed(AppState& app, std::initializer_list<Area> areas) {
  emit_data_changed(app, std::span<const Area>(areas.begin(), areas.size()));
}
void app_state_emit(AppState& app, std::string_view name);
// The payload is already JSON text.
void app_state_emit_json(AppState& app, std::string_view name, std::string payload_json);

// All nine areas in Area order.
inline constexpr std::array<Area, kAreaCount> kAllAreas = {
    Area::stacks, Area::notes,      Area::tags,     Area::backups, Area::settings,
    Area::vault,  Area::appearance, Area::accounts, Area::sync};

}  // namespace quillory::desktop
