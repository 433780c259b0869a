/*
 * Queues a request to bring a window forward and turns a bad outcome into a log line: a refusal is
 * information, while other reported ends and a failure to queue are warnings.
 */
#include "desktop/foreground/foreground.h"

#include <string>

#include "desktop/logging/log.h"

namespace quillory::desktop {

void window_foreground(platform::WindowShell& shell, std::string_view label) {
  // The callback may run after the caller's label is gone, so it captures its own copy.
  const std::string name(label);
  auto queued = shell.foreground(label, [name](platform::ForegroundEnd end, std::string_view error) {
    if (end == platform::ForegroundEnd::refused) {
      log_info(kLogForeground, "the window manager refused to bring the " + name +
                                   " window to the front, so it is shown without focus");
    } else {
      log_warn(kLogForeground, "the " + name + " window could not be brought to the front: " + std::string(error));
    }
  });
  if (!queued) {
    log_warn(kLogForeground, "the " + name + " window could not be brought to the front: " + queued.error());
  }
}

}  // namespace quillory::desktop
