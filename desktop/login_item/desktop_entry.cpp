#include "desktop/login_item/desktop_entry.h"

#include "core/text/unicode.h"

namespace quillory::desktop {

std::expected<std::string, std::string> exec_quoted_path(std::string_view path) {
  if (!text_utf8_valid(path)) return std::unexpected("the path is not valid UTF-8");
  std::string out = "\"";
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::unexpected("the path holds a control character");
    switch (c) {
      case '"':
      case '`':
      case '$':
        out += "\\\\";  // the quoting backslash, doubled by the string escaping
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string autostart_entry(std::string_view name, std::string_view quoted_path) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += name;
  text += "\nExec=";
  text += quoted_path;
  text += " --minimized\nIcon=";
  text += kDesktopIconName;
  text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostart_entry_enabled(std::string_view text) {
  bool in_entry = false;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text_trim_white_space(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = text_trim_white_space(line.substr(0, eq));
    const auto value = text_trim_white_space(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

}  // namespace quillory::desktop
