// Notifications through libnotify: each `show` sends one Notify call to the
// session bus's org.freedesktop.Notifications service under the program's
// name. The library is set up on the first `show`; a session without a bus or
// without a notification service makes `show` answer false.
// Threads: any thread; calls are serialised by a mutex of this object (the
// library keeps process-wide state).
#pragma once

#include <mutex>
#include <string>

#include "desktop/platform/notifications.h"

namespace quillory::platform::gtk {

class LibnotifyNotifications final : public Notifications {
 public:
  explicit LibnotifyNotifications(std::string app_name);
  ~LibnotifyNotifications() override;
  LibnotifyNotifications(const LibnotifyNotifications&) = delete;
  LibnotifyNotifications& operator=(const LibnotifyNotifications&) = delete;

  bool show(std::string_view title, std::string_view body) override;

 private:
  std::mutex mutex_;
  std::string app_name_;
  bool initialised_ = false;
};

}  // namespace quillory::platform::gtk
