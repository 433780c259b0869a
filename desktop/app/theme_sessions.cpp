#include "desktop/app/theme_sessions.h"

#include <utility>

#include "desktop/themes/theme_shelf_state.h"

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
  // The shelf's preview pictures go too: they are only for the open window.
  if (auto shelf = handle.state<ThemeShelf>()) theme_shelf_clear_pictures(*shelf);
}

}  // namespace quillory::desktop
