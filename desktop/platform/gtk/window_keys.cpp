/*
 * Carries out the window commands a page sends for its own window, and reads colours from JSON.
 * answer_window_key first decides whether a command is its own, then checks the arguments, finds
 * the toplevel around the view and acts on it. The colour helpers turn text or channel arrays into
 * a GdkRGBA and report unusable input as no value; window_color_from_json offers the same reading
 * to other code.
 */
#include "core/json/value/json_value.h"
#include "desktop/platform/gtk/window_keys.h"

#include <array>

namespace quillory::platform::gtk {

namespace {

constexpr std::string_view kWindowPrefix = "plugin:window|";
constexpr std::string_view kWebviewBackground = "plugin:webview|set_webview_background_color";

// GTK returns the topmost ancestor whatever its type, which for a view outside a window is the
// view itself, hence the type check.
GtkWindow* toplevel_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Takes three or four integers from 0 to 255; without a fourth the colour is opaque. [255, 128, 0]
// becomes 1.0, about 0.502, 0.0 and 1.0, while a fraction such as 0.5 is refused.
std::optional<GdkRGBA> color_from_channels(const nlohmann::json& v) {
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return std::nullopt;
  std::array<double, 4> c{0, 0, 0, 255};
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number_integer() && !v[i].is_number_unsigned()) return std::nullopt;
    const auto n = v[i].get<long long>();
    if (n < 0 || n > 255) return std::nullopt;
    c[i] = static_cast<double>(n);
  }
  return GdkRGBA{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
}

// "#rrggbbaa" is not a form GDK reads; the others are.
std::optional<GdkRGBA> color_from_text(const std::string& text) {
  if (text.size() == 9 && text[0] == '#') {
    std::array<double, 4> c{};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string pair = text.substr(1 + 2 * i, 2);
      // Has to come before std::stoi, which would throw on "zz" and read "1g" as 1. "#ff800080"
      // passes and gives 1.0, about 0.502, 0.0 and about 0.502.
      if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
      c[i] = std::stoi(pair, nullptr, 16) / 255.0;
    }
    return GdkRGBA{c[0], c[1], c[2], c[3]};
  }
  GdkRGBA rgba{};
  if (text.empty() || gdk_rgba_parse(&rgba, text.c_str()) == FALSE) return std::nullopt;
  return rgba;
}

std::optional<GdkRGBA> color_from_value(const nlohmann::json& v) {
  if (v.is_string()) return color_from_text(v.get<std::string>());
  return color_from_channels(v);
}

// Where the pointer is now, in root coordinates: a drag started from a page
// press has no GDK event of its own to take it from.
bool pointer_position(GtkWindow* window, int& x, int& y) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return false;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return true;
}

}  // namespace

// Parses without exceptions. The input must be JSON, so a colour name needs its quotes: "red" is
// read, a bare red is not.
std::optional<GdkRGBA> window_color_from_json(std::string_view json) {
  const auto v = nlohmann::json::parse(json, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return color_from_value(v);
}

// Returns false, without replying, for a command it does not handle, so the caller can still
// answer it. Once it returns true, `reply` has been called exactly once.
bool answer_window_key(WebKitWebView* view, std::string_view label, std::string_view command, const std::string& body,
                       const Reply& reply) {
  const bool window_key = command.starts_with(kWindowPrefix);
  if (!window_key && command != kWebviewBackground) return false;
  const std::string name(command);
  const std::string verb(window_key ? command.substr(kWindowPrefix.size()) : "set_webview_background_color");
  if (verb != "minimize" && verb != "toggle_maximize" && verb != "close" && verb != "is_maximized" &&
      verb != "start_dragging" && verb != "set_background_color" && verb != "set_webview_background_color") {
    return false;
  }

  // Malformed JSON gives a discarded value, which is no object either, so the one check below
  // covers both.
  const auto args = nlohmann::json::parse(body, nullptr, false);
  if (!args.is_object()) {
    reply(Answer::of_rejection("invalid args for command " + name + ": expected an object"));
    return true;
  }
  // A missing label means the asking window; a label that is not a string is refused like a
  // foreign one.
  if (args.contains("label") && !(args["label"].is_string() && args["label"].get<std::string>() == label)) {
    reply(Answer::of_rejection("a window may control only itself: " + name));
    return true;
  }
  GtkWindow* window = toplevel_of(view);
  if (window == nullptr) {
    reply(Answer::of_rejection("the window is gone: " + name));
    return true;
  }

  if (verb == "is_maximized") {
    reply(Answer::of_value(gtk_window_is_maximized(window) ? "true" : "false"));
    return true;
  }
  if (verb == "minimize") {
    gtk_window_iconify(window);
  } else if (verb == "toggle_maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  } else if (verb == "close") {
    // Through the window's own close request, so closing from the page
    // behaves as the window manager's close does.
    gtk_window_close(window);
  } else if (verb == "start_dragging") {
    int x = 0;
    int y = 0;
    if (!pointer_position(window, x, y)) {
      reply(Answer::of_rejection("there is no pointer to drag the window with"));
      return true;
    }
    // Button 1 is the primary one. With no GDK event at hand, the current time stands in for the
    // time of the press.
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
  } else {
    // An absent `value` and an unreadable one end in the same rejection.
    const auto color = args.contains("value") ? color_from_value(args["value"]) : std::nullopt;
    if (!color) {
      reply(Answer::of_rejection("invalid args `value` for command " + name + ": expected a colour"));
      return true;
    }
    webkit_web_view_set_background_color(view, &*color);
  }
  // The shared success answer of the commands that have no result to give.
  reply(Answer::of_value("null"));
  return true;
}

}  // namespace quillory::platform::gtk
