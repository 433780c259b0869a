// The page's handle on its own window: the window keys a frameless window's
// title bar needs ("plugin:window|minimize", "toggle_maximize", "close",
// "is_maximized", "start_dragging", "set_background_color", and the web
// view's "plugin:webview|set_webview_background_color"). A call acts on the
// window it came from; a `label` naming another window is refused, so one
// page cannot close or move another. Admission by the window's grant has
// already happened when these run.
// Main thread only (script messages arrive there).
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "desktop/platform/shell.h"

namespace quillory::platform::gtk {

// Answers `command` when it is one of the window keys and returns true;
// false leaves the call to the invoke handler.
[[nodiscard]] bool answer_window_key(WebKitWebView* view, std::string_view label, std::string_view command,
                                     const std::string& body, const Reply& reply);

// A colour as the page sends it: "#rgb", "#rrggbb", "#rrggbbaa", a CSS
// colour name or rgb()/rgba() text, or an array of 3 or 4 channels 0–255.
[[nodiscard]] std::optional<GdkRGBA> window_color_from_json(std::string_view json);

}  // namespace quillory::platform::gtk
