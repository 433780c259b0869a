#include "desktop/app/theme_sessions.h"

namespace quillory::desktop {

void theme_sessions_clear(AppHandle& handle) {
  auto imports = handle.state<ThemeImports>();
  if (!imports) return;
  std::optional<ThemeImportSession> dropped;
  {
    std::lock_guard lock(imports->mutex);
    dropped = std::exchange(imports->session, std::nullopt);
    imports->generation.fetch_add(1);
  }
}

}  // namespace quillory::desktop
