/*
 * Runs the core's claim and its next-due read on the app's store; the claim names no area, so the
 * reminders task doesn't wake itself.
 */
#include "desktop/reminders/reminder_accessors.h"

#include "core/reminders/due_reminders.h"

namespace quillory::desktop {

Answer<bool> state_reminders_take_due(AppState& app, Timestamp now) {
  return app_quiet_write(app, {}, [now](const Store& store) { return reminder_claim_due(store, now); });
}

Answer<std::optional<Timestamp>> state_reminders_next_due(AppState& app) {
  return app_read(app, [](const Store& store) { return reminder_next_due_read(store); });
}

}  // namespace quillory::desktop
