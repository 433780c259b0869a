// The desktop step of set_general_settings: the global shortcuts are checked,
// grabbed and saved with the whole patch (desktop/hotkeys); then the login
// item follows `launchAtLogin` when the patch changed it, and the Pop window
// follows `keepPopWarm` when the patch carries it.
//
//   auto saved = general_settings_apply(handle, app, login_item, hotkeys, patch);
//
// A login item that cannot follow is logged and answered as
// `loginItemNotUpdated` true; the saved settings stay saved.
// Threads: the blocking pool.
#pragma once

#include "desktop/app/accessors.h"
#include "desktop/app/app_handle.h"
#include "desktop/hotkeys/hotkey_state.h"
#include "desktop/login_item/login_item.h"
#include "desktop/payloads/answers/settings_answers.h"

namespace quillory::desktop {

[[nodiscard]] Answer<GeneralSettingsSaved> general_settings_apply(AppHandle& handle, AppState& app,
                                                                  LoginItemState& login_item, HotkeyState& hotkeys,
                                                                  const GeneralSettingsPatch& patch);

}  // namespace quillory::desktop
