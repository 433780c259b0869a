// The tray icon, its menu and one-line notifications, as the desktop code
// sees them.
//
//   tray.build(TrayIcon{"main", "Quillory", items}, on_menu, on_icon);
//   tray.post([&] { (void)tray.set_enabled("lock", true); });
//   (void)tray.notify("Pasted into Inbox");
//
// The icon is built once and lives as long as the shell. A chosen menu entry
// hands its id to `on_menu`; a click on the icon itself hands the click to
// `on_icon` where the platform reports such clicks (a tray without a left
// click reports none and may route its secondary activation to a menu entry
// instead, see TrayIcon::secondary).
//
// Without a tray host on the desktop the icon is shown nowhere, so hiding a
// window to the tray would leave no way back; host_present says whether one
// is there now.
//
// Threads: build, set_enabled and the handlers belong to the shell's loop;
// post, notify and host_present may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::platform {

struct TrayEntry {
  std::string id;     // empty for a separator
  std::string label;  // empty for a separator
  bool enabled = true;

  [[nodiscard]] bool separator() const { return id.empty(); }
  bool operator==(const TrayEntry&) const = default;
};

struct TrayIcon {
  std::string id;
  std::string tooltip;
  std::vector<TrayEntry> entries;
  std::string secondary;  // the entry a secondary activation (middle click) chooses
};

struct TrayClick {
  enum class Button : std::uint8_t { left, middle, right };
  Button button = Button::left;
  bool released = false;
  bool double_click = false;
};

using TrayMenuHandler = std::function<void(std::string_view id)>;
using TrayClickHandler = std::function<void(const TrayClick&)>;

class Tray {
 public:
  virtual ~Tray() = default;
  [[nodiscard]] virtual std::expected<void, std::string> build(const TrayIcon& icon, TrayMenuHandler on_menu,
                                                               TrayClickHandler on_click) = 0;
  // Runs `work` on the shell's loop; false when it could not be posted.
  [[nodiscard]] virtual bool post(std::function<void()> work) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> set_enabled(std::string_view id, bool enabled) = 0;
  // A notification whose title is `title`, with no body.
  [[nodiscard]] virtual std::expected<void, std::string> notify(std::string_view title) = 0;
  // Whether the desktop shows tray icons now.
  [[nodiscard]] virtual bool host_present() const = 0;
};

}  // namespace quillory::platform
