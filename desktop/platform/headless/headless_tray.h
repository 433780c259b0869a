// A tray in process, for tests: the built icon is recorded with each entry's
// enabled state, notifications are recorded (or refused on demand), posted
// work runs at once on the caller's thread, and a test chooses entries or
// clicks the icon.
// Threads: every member may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "desktop/platform/tray.h"

namespace quillory::platform {

class HeadlessTray final : public Tray {
 public:
  std::expected<void, std::string> build(const TrayIcon& icon, TrayMenuHandler on_menu,
                                         TrayClickHandler on_click) override;
  bool post(std::function<void()> work) override;
  std::expected<void, std::string> set_enabled(std::string_view id, bool enabled) override;
  std::expected<void, std::string> notify(std::string_view title) override;
  bool host_present() const override;

  void fail_build(bool fail);
  void fail_notify(bool fail);
  void set_host_present(bool present);  // present until told otherwise
  [[nodiscard]] std::optional<TrayIcon> icon() const;  // with the current enabled states
  [[nodiscard]] std::vector<std::string> notifications() const;
  // Hands `id` to the menu handler, as a choice in any of the program's menus.
  void choose(std::string_view id);
  void click(const TrayClick& click);

 private:
  mutable std::mutex mutex_;
  std::optional<TrayIcon> icon_;
  TrayMenuHandler on_menu_;
  TrayClickHandler on_click_;
  std::vector<std::string> notifications_;
  bool fail_build_ = false;
  bool fail_notify_ = false;
  bool host_present_ = true;
};

}  // namespace quillory::platform
