/*
 * Records each successful show under a mutex and hands the list out as a copy. While the failure
 * switch is on, show records nothing, so the count covers successful calls only.
 */
#include "desktop/platform/headless/headless_notifications.h"

namespace quillory::platform {

bool HeadlessNotifications::show(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex_);
  if (fails_) return false;
  shown_.push_back({std::string(title), std::string(body)});
  return true;
}

std::vector<HeadlessNotifications::Shown> HeadlessNotifications::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::size_t HeadlessNotifications::count() const {
  std::lock_guard lock(mutex_);
  return shown_.size();
}

void HeadlessNotifications::set_fails(bool fails) {
  std::lock_guard lock(mutex_);
  fails_ = fails;
}

}  // namespace quillory::platform
