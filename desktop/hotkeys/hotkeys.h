// The global shortcuts: the pop chord asks the Pop window to open, the paste
// chord pops the clipboard into a note. Both come from the general settings
// (`popHotkey`, default "Ctrl+Shift+P"; `pasteHotkey`, none by default).
//
//   hotkeys_start(handle);                                 // set-up: tries the lock only
//   HotkeyLock held(state); hotkeys_register(state, app);   // refresh after a store retry or restore
//   auto saved = hotkeys_apply_patch(state, app, patch);    // set_general_settings
//
// hotkeys_register brings the grabs and the status in line with the stored
// settings and sends "hotkey-status" (payload null) when the status changed;
// an invalid or duplicate chord never releases what is grabbed, a refused
// grab keeps the old one. hotkeys_apply_patch validates and grabs the changed
// chords, saves the whole patch and then lets go of the replaced chords; any
// failure leaves settings, grabs and status as they were.
//
// Threads: everything but the handler runs on the blocking pool and holds the
// permit (hotkey_state.h) for its whole run; the patch holds it across the
// save. The handler runs on the shell's loop and only starts other work.
#pragma once

#include <memory>

#include "core/settings/general_settings.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/hotkeys/hotkey_state.h"

namespace quillory::desktop {

// The saved settings and the `launchAtLogin` they replaced.
struct GeneralSettingsWrite {
  GeneralSettings settings;
  bool launch_at_login_before = false;
};

// Registers HotkeyState over `shortcuts`, routing its presses to
// hotkey_shortcut_handler.
void hotkeys_manage(const std::shared_ptr<AppHandle>& handle, std::shared_ptr<platform::GlobalShortcuts> shortcuts);
// Start-up: takes the permit without waiting and hands it to a registration
// on the blocking pool; nothing when the permit is held.
void hotkeys_start(const std::shared_ptr<AppHandle>& handle);
// The caller holds the permit.
void hotkeys_register(HotkeyState& state, AppState& app);
// Takes the permit (waiting) and registers; for store retry and restore.
void hotkeys_refresh(HotkeyState& state, AppState& app);
[[nodiscard]] Answer<GeneralSettingsWrite> hotkeys_apply_patch(HotkeyState& state, AppState& app,
                                                               const GeneralSettingsPatch& patch);
// The save every settings patch ends in: announces [settings].
[[nodiscard]] Answer<GeneralSettingsWrite> general_settings_save(AppState& app, const GeneralSettingsPatch& patch);

void hotkey_shortcut_handler(const std::shared_ptr<AppHandle>& handle, HotkeyAction action);

[[nodiscard]] HotkeyStatus hotkey_status_read(HotkeyState& state);
void hotkey_banner_dismiss(HotkeyState& state);
[[nodiscard]] bool hotkey_banner_is_dismissed(HotkeyState& state);

}  // namespace quillory::desktop
