// AppDescription: the fixed description of the program that the shell is
// built from: identity and version, the main window's settings, the content
// security policy, the icons, build and plug-in settings, the command
// authority and the page store. `build_app_description` makes it once at
// start, from the page store alone; it holds no user data and no secret.
//
// Threads: built on one thread, then shared read-only by all. The page store
// is static data; the description refers to it and must not outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app_context/command_authority.h"
#include "desktop/app_context/embedded_assets.h"

namespace quillory::app_context {

struct Version {
  std::uint32_t major = 0, minor = 0, patch = 0;
  [[nodiscard]] std::string text() const;  // "0.1.0"
};

struct Size {
  double width = 0, height = 0;  // logical pixels
};

struct WindowDescription {
  std::string label;
  bool create_at_start = false;  // a template: the window code makes it on first need
  std::string page;              // an address inside the program's own page
  std::string title;
  Size inner_size;
  Size min_inner_size;  // the window code widens it by the frame
  bool centred = false;
  bool visible = false;
  bool decorations = false;  // the page draws its own title bar
  bool resizable = true, maximisable = true, minimisable = true, closable = true;
  bool fullscreen = false, maximised = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  bool focus_on_show = true, focusable = true;
  bool shadow = true;
  bool shell_handles_file_drops = true;  // dropped files reach the page as shell events
  bool http_scheme_origins = true;       // custom schemes as http://<scheme>.localhost
  bool zoom_hotkeys = false;
  bool incognito = false;
  bool browser_extensions = false;
};

struct PackageInfo {
  std::string name;
  std::string description;
  std::vector<std::string> authors;
};

struct BuildSettings {
  std::string page_dist_dir;    // relative to the shell's source folder
  std::string dev_url_scheme;   // the development page server; a release build uses neither
  std::string dev_url_host;
  std::uint16_t dev_url_port = 0;
};

struct AppDescription {
  std::string product_name;
  Version version;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowDescription> windows;
  std::string csp;
  std::vector<std::string> icon_files;
  std::vector<std::uint8_t> default_window_icon;  // 32 × 32 RGBA
  BuildSettings build;
  std::map<std::string, std::string> plugin_settings;  // empty: plug-ins are set up in code
  CommandAuthority authority;
  const EmbeddedAssets* page_store = nullptr;

  // The window description with this label, or nullptr.
  [[nodiscard]] const WindowDescription* find_window(std::string_view label) const;
};

[[nodiscard]] AppDescription build_app_description(const EmbeddedAssets& page_store);

}  // namespace quillory::app_context
