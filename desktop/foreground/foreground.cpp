#include "desktop/foreground/foreground.h"

#include <string>

#include "desktop/logging/log.h"

namespace quillory::desktop {

void window_foreground(platform::WindowShell& shell, std::string_view label) {
  auto done = shell.foreground(label);
  if (!done) {
    log_warn(kLogForeground,
             "the " + std::string(label) + " window could not be brought to the front: " + done.error());
  }
}

}  // namespace quillory::desktop
