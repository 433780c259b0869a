#include "desktop/login_item/general_settings_apply.h"

#include "desktop/hotkeys/hotkeys.h"
#include "desktop/logging/log.h"
#include "desktop/pop/pop_window.h"

namespace quillory::desktop {

Answer<GeneralSettingsSaved> general_settings_apply(AppHandle& handle, AppState& app, LoginItemState& login_item,
                                                    HotkeyState& hotkeys, const GeneralSettingsPatch& patch) {
  QUILLORY_TRY_ASSIGN(auto saved, hotkeys_apply_patch(hotkeys, app, patch));
  bool not_updated = false;
  if (patch.launch_at_login && saved.settings.launch_at_login != saved.launch_at_login_before) {
    if (auto done = login_item_apply_setting(login_item, app); !done) {
      log_warn(kLogLaunch, "the login item could not be made to follow launch at login: " + done.error());
      not_updated = true;
    }
  }
  if (patch.keep_pop_warm) pop_apply_keep_warm(handle);
  return GeneralSettingsSaved{std::move(saved.settings), not_updated};
}

}  // namespace quillory::desktop
