// The editor's right-click menu as the shell sees it: the program's entries
// added after the web view's own, for a right click in an editable place.
//
// For each such right click the shell asks `request` (on its loop), then
// waits up to kEditorMenuWait, running its loop, until `answered` gives the
// entries; a newer right click or the time running out ends the wait without
// them (`abandon`). A chosen entry's id comes back through `chosen`.
//
// Threads: every member is called on the shell's loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::platform {

inline constexpr std::chrono::milliseconds kEditorMenuWait{200};

struct MenuEntry {
  enum class Kind : std::uint8_t { separator, command, check, submenu };
  Kind kind = Kind::command;
  std::string id;     // command and check entries
  std::string label;  // all but separators
  bool checked = false;
  std::vector<MenuEntry> children;  // submenus

  bool operator==(const MenuEntry&) const = default;
};

class EditorMenuHost {
 public:
  virtual ~EditorMenuHost() = default;
  // A right click in an editable place of `window`; none: the menu opens as is.
  [[nodiscard]] virtual std::optional<std::uint32_t> request(std::string_view window) = 0;
  // The request's entries once the page has answered (possibly none of
  // them); none while it is still waiting. An answered request is over.
  [[nodiscard]] virtual std::optional<std::vector<MenuEntry>> answered(std::uint32_t id) = 0;
  // The wait ended without an answer.
  virtual void abandon(std::uint32_t id) = 0;
  virtual void chosen(std::string_view window, std::string_view item_id) = 0;
};

}  // namespace quillory::platform
