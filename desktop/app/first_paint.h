// The first-paint snapshot: the appearance the next window opens with, kept
// so a window can paint its first frame without touching the store.
//
// first_paint_refresh recomputes it from the appearance settings, the current
// stack (when themes follow the stack) and the installed and catalog themes,
// under the store lock its caller holds; a failed read logs a warning and
// leaves the snapshot absent. first_paint_snapshot copies it for a window
// builder on any thread.
//
// Threads: the slot's mutex is held only for a copy or a swap.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/settings/appearance_settings.h"
#include "core/store/store.h"
#include "core/themes/package/theme_entry.h"

namespace quillory::desktop {

struct FirstPaint {
  std::string theme;
  std::optional<std::string> token_css;
  ThemeMode mode = ThemeMode::system;
  // An installed theme's own ground colours, which the window is filled with
  // before its page paints; none for the built-in themes, which have a table.
  ThemeGround ground;

  bool operator==(const FirstPaint&) const = default;
};

class FirstPaintSlot {
 public:
  void store(std::optional<FirstPaint> value);
  [[nodiscard]] std::optional<FirstPaint> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::optional<FirstPaint> value_;
};

// The caller holds the store slot (read or write) for the whole call.
void first_paint_refresh(FirstPaintSlot& slot, const Store& store);

}  // namespace quillory::desktop
