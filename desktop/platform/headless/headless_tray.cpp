/*
 * Stands in for a tray by storing a copy of the icon and the two handlers that build receives.
 * Later calls edit or read that copy, and choose and click pass a test's input to the stored
 * handlers. The failure switches make build and notify return errors without changing what is
 * recorded.
 */
#include "desktop/platform/headless/headless_tray.h"

namespace quillory::platform {

// A refused build leaves an earlier icon and its handlers as they were; a successful one replaces
// all three together.
std::expected<void, std::string> HeadlessTray::build(const TrayIcon& icon, TrayMenuHandler on_menu,
                                                     TrayClickHandler on_click) {
  std::lock_guard lock(mutex_);
  if (fail_build_) return std::unexpected("the tray icon could not be made");
  icon_ = icon;
  on_menu_ = std::move(on_menu);
  on_click_ = std::move(on_click);
  return {};
}

// Runs without taking mutex_, so the work may call other members of the tray.
bool HeadlessTray::post(std::function<void()> work) {
  work();
  return true;
}

std::expected<void, std::string> HeadlessTray::set_enabled(std::string_view id, bool enabled) {
  std::lock_guard lock(mutex_);
  if (!icon_) return std::unexpected("there is no tray icon");
  for (auto& e : icon_->entries) {
    // Separators are passed over before ids are compared, so an id can match only a real entry.
    // The change goes into the stored copy, which is what icon() returns.
    if (!e.separator() && e.id == id) {
      e.enabled = enabled;
      return {};
    }
  }
  return std::unexpected("the tray menu has no such item");
}

std::expected<void, std::string> HeadlessTray::notify(std::string_view title) {
  std::lock_guard lock(mutex_);
  if (fail_notify_) return std::unexpected("the notification service is not running");
  notifications_.emplace_back(title);
  return {};
}

bool HeadlessTray::host_present() const {
  std::lock_guard lock(mutex_);
  return host_present_;
}

void HeadlessTray::set_host_present(bool present) {
  std::lock_guard lock(mutex_);
  host_present_ = present;
}

void HeadlessTray::fail_build(bool fail) {
  std::lock_guard lock(mutex_);
  fail_build_ = fail;
}

void HeadlessTray::fail_notify(bool fail) {
  std::lock_guard lock(mutex_);
  fail_notify_ = fail;
}

std::optional<TrayIcon> HeadlessTray::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

std::vector<std::string> HeadlessTray::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

// The id is not checked against the icon's entries or their enabled state. The handler runs after
// the lock is released, so it may call set_enabled or notify; before a build nothing happens.
void HeadlessTray::choose(std::string_view id) {
  TrayMenuHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_menu_;
  }
  if (handler) handler(id);
}

void HeadlessTray::click(const TrayClick& click) {
  TrayClickHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_click_;
  }
  if (handler) handler(click);
}

}  // namespace quillory::platform
