// The autostart file's text: a desktop entry that starts the program at login
// with "--minimized", and the reading of whether the desktop switched it off.
//
//   auto exec = exec_quoted_path("/opt/Quill ory/quillory");   // "\"/opt/Quill ory/quillory\""
//   std::string text = autostart_entry("Quillory", *exec);
//   bool on = autostart_entry_enabled(text);                    // false after Hidden=true
//
// The path is quoted by the desktop-entry rules: inside double quotes `"`,
// `` ` ``, `$` and `\` are escaped with a backslash and `%` is doubled, and
// then every backslash is doubled again, as the file's string escaping asks.
// A path that is not UTF-8 or holds a control character has no such form.
// Pure; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillory::desktop {

// The icon of the program's entries (installed in the hicolor theme), named
// by the autostart entry and used by the windows and the tray.
inline constexpr std::string_view kDesktopIconName = "com.tallowmere.quillory";

[[nodiscard]] std::expected<std::string, std::string> exec_quoted_path(std::string_view path);
[[nodiscard]] std::string autostart_entry(std::string_view name, std::string_view quoted_path);
// False when the [Desktop Entry] group says Hidden=true or
// X-GNOME-Autostart-enabled=false (the desktop's own "off").
[[nodiscard]] bool autostart_entry_enabled(std::string_view text);

}  // namespace quillory::desktop
