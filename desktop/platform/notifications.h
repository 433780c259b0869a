// System notifications as the desktop code sees them: a title and a body
// shown by the desktop's notification service. Nothing comes back from a
// notification (no actions, no clicks); whether it stays in the system's list
// is the platform's.
//
//   if (!notifications.show("A to-do is due", "Open Quillory to check your due notes.")) { ... }
//
// Two implementations: platform/gtk (libnotify over the session bus) and
// platform/headless (recorded in memory, for tests).
//
// Threads: `show` may be called from any thread and may block briefly (one
// round trip to the service); call it from the blocking pool, never from the
// shell's loop or an async handler.
#pragma once

#include <string_view>

namespace quillory::platform {

class Notifications {
 public:
  virtual ~Notifications() = default;
  // False when the notification could not be handed to the service.
  [[nodiscard]] virtual bool show(std::string_view title, std::string_view body) = 0;
};

}  // namespace quillory::platform
