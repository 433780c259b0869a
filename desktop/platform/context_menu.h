// Native context menus as the desktop code sees them.
//
//   menus.popup({"main", items, 121, 40}, [](std::string_view id) { ... },
//               [](bool shown) { /* the menu has closed */ });
//
// A menu is a list of plain entries, check entries and separators, each entry
// with a string id, popped up in a window at a point in physical pixels of its
// client area. The shell builds and shows it on its own loop; `popup` returns
// at once. A chosen entry's id is handed to `chosen` on the shell's loop; a
// dismissed menu calls nothing. `closed` is called exactly once: after the
// menu has closed (after `chosen`, when an entry was chosen) with true, or
// with false when the menu could not be built or shown.
//
// Threads: `popup` may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::platform {

struct MenuItem {
  enum class Kind : std::uint8_t { plain, check, separator };
  Kind kind = Kind::plain;
  std::string id;    // empty for a separator
  std::string text;  // empty for a separator
  bool checked = false;

  bool operator==(const MenuItem&) const = default;
};

struct MenuPopup {
  std::string window;  // the label of the window the menu opens in
  std::vector<MenuItem> items;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

using MenuChosen = std::function<void(std::string_view id)>;
using MenuClosed = std::function<void(bool shown)>;

class ContextMenus {
 public:
  virtual ~ContextMenus() = default;
  virtual void popup(MenuPopup menu, MenuChosen chosen, MenuClosed closed) = 0;
};

}  // namespace quillory::platform
