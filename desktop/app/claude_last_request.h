// When Claude last asked the program something in this run: the pipe sets
// AppState's claude_last_request for every request it serves; the settings
// screen reads it. Threads: any; the field's mutex is held only for the copy.
#pragma once

#include <optional>

#include "core/time/time.h"
#include "desktop/app/app_state.h"

namespace quillory::desktop {

[[nodiscard]] inline std::optional<Timestamp> state_claude_last_request(AppState& app) {
  std::lock_guard lock(app.claude_last_request_mutex);
  return app.claude_last_request;
}

}  // namespace quillory::desktop
