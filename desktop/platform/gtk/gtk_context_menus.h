// Native context menus as GtkMenus popped up over a shell window.
//
//   auto menus = std::make_shared<GtkContextMenus>([&shell](std::string_view l) { return shell.native_window(l); });
//
// Each popup builds a fresh GtkMenu on the main thread, attaches it to the
// window and shows it at the point (physical pixels of the window, turned
// into the window's own units by its scale). A chosen item's id goes to
// `chosen`; once the menu has been deactivated (and any item's activation has
// run) `closed(true)` is called and the menu is destroyed. A missing window
// or a menu that could not be shown (no pointer grab) gives `closed(false)`.
//
// Threads: popup from any thread; everything else happens on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "desktop/platform/context_menu.h"

namespace quillory::platform::gtk {

class GtkContextMenus final : public ContextMenus {
 public:
  // Answers a shell window's GtkWindow on the main thread (null: none).
  using WindowOf = std::function<GtkWindow*(std::string_view label)>;
  explicit GtkContextMenus(WindowOf window_of) : window_of_(std::move(window_of)) {}

  void popup(MenuPopup menu, MenuChosen chosen, MenuClosed closed) override;

 private:
  WindowOf window_of_;
};

}  // namespace quillory::platform::gtk
