#include "desktop/app/theme_sessions.h"

#include <utility>

namespace quillory::desktop {

namespace {

// The session is dropped after the lock is let go: freeing a package can take
// a moment.
template <class Sessions>
void clear(const std::shared_ptr<Sessions>& sessions) {
  if (!sessions) return;
  decltype(sessions->session) dropped;
  {
    std::lock_guard lock(sessions->mutex);
    dropped = std::exchange(sessions->session, std::nullopt);
    sessions->generation.fetch_add(1);
  }
}

}  // namespace

void theme_sessions_clear(AppHandle& handle) {
  clear(handle.state<ThemeEdits>());
  clear(handle.state<ThemeImports>());
}

}  // namespace quillory::desktop
