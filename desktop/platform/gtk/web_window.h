// One window of the shell: a frameless GtkWindow holding a WebKitWebView that
// shows a page of the page origin, with the bridge init script and the
// window's own init scripts at document start in the top frame, the bridge
// handler, and navigation kept inside the page origin (other targets and new
// windows are refused). Zoom stays at 100 %; developer tools follow the
// shell's developer flag. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "desktop/platform/gtk/drop_reports.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/script_bridge.h"

namespace quillory::platform::gtk {

struct WindowHooks {
  std::function<bool(std::string_view label)> close_request;  // true: let it close
  std::function<void(std::string_view label)> destroyed;
  std::function<void(std::string_view label)> first_paint;
  std::function<void(std::string_view label, bool focused)> focus;
  std::function<void(std::string_view label)> scale_changed;
};

class WebWindow {
 public:
  WebWindow(GtkApplication* app, WebKitWebContext* context, const WindowSettings& wanted, BridgeHost host, WindowHooks hooks);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  [[nodiscard]] const std::string& label() const { return host_.label; }
  void present();
  void destroy();
  // Hands an event to the page as data: `deliver(event, payload)`. `failed`,
  // when given, hears why an event could not reach a page that had loaded:
  // a payload that is not UTF-8 text, or a call into the page that failed.
  void deliver(std::string_view event, const std::string& payload_json,
               const EventTarget::DeliveryFailed& failed = {});
  void set_hooks(WindowHooks hooks) { hooks_ = std::move(hooks); }
  [[nodiscard]] bool shows(const WebKitWebView* view) const { return view != nullptr && view == view_; }
  [[nodiscard]] BridgeHost& bridge() { return host_; }
  [[nodiscard]] GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  // The position and size the window last had while neither maximized nor
  // full screen, in application pixels; none before it first had one.
  [[nodiscard]] const std::optional<GdkRectangle>& normal_rect() const { return normal_; }
  // Called once at the window's next event (in practice its destruction).
  void on_next_event(std::function<void()> listener) { next_event_.push_back(std::move(listener)); }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_zoom(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEvent*, gpointer self);
  void fire_next_event();

  BridgeHost host_;
  WindowHooks hooks_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool committed_ = false;
  bool loaded_ = false;  // the page has finished loading and is not loading again
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);  // false once it is being destroyed
  bool painted_ = false;
  int last_width_ = 0;  // the size the page was last told about
  int last_height_ = 0;
  bool zoomed_ = false;  // maximized or full screen, as the last state event said
  std::optional<GdkRectangle> normal_;
  bool destroying_ = false;
  std::vector<std::function<void()>> next_event_;
  std::unique_ptr<DropReports> drops_;
};

}  // namespace quillory::platform::gtk
