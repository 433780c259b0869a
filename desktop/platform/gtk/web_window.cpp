#include "desktop/platform/gtk/web_window.h"

#include "desktop/platform/gtk/bridge_script.h"
#include "desktop/platform/gtk/press_tooltips.h"
#include "desktop/platform/gtk/scheme_origins.h"
#include "desktop/platform/link_interception.h"

#include <memory>
#include <string>

namespace quillory::platform::gtk {

namespace {

// The notice a page gets when its own window changes size or maximised state.
constexpr std::string_view kResizedEvent = "window-resized";

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

WebKitSettings* window_settings(bool developer) {
  WebKitSettings* s = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(s, developer);
  webkit_settings_set_enable_write_console_messages_to_stdout(s, developer);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
  // Our pages draw nothing that needs the compositor (no 3D transforms,
  // video, canvas or backdrop effects), so painting without it looks the
  // same; with it, each web process would keep a GL context and its layer
  // buffers for as long as its window is open: over half of what the main
  // window's web process holds at rest.
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return s;
}

}  // namespace

WebWindow::WebWindow(GtkApplication* app, WebKitWebContext* context, const WindowSettings& wanted, BridgeHost host,
                     WindowHooks hooks)
    : host_(std::move(host)), hooks_(std::move(hooks)) {
  content_ = webkit_user_content_manager_new();
  add_script(content_, bridge_init_script(host_.label));
  add_script(content_, std::string(link_interception_script()));
  for (const std::string& script : wanted.init_scripts) add_script(content_, script);

  WebKitSettings* settings = window_settings(host_.developer);
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                         "user-content-manager", content_, "settings", settings, nullptr)));
  g_object_unref(settings);
  host_.view = view_;
  bridge_attach(content_, host_);

  if (wanted.background_rgba) {
    const std::uint32_t c = *wanted.background_rgba;
    const GdkRGBA rgba{((c >> 24) & 0xff) / 255.0, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0,
                       (c & 0xff) / 255.0};
    webkit_web_view_set_background_color(view_, &rgba);
  }

  drops_ = std::make_unique<DropReports>(view_, [this](const std::string& payload) { deliver(kDragDropEvent, payload); });
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(on_zoom), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect_after(view_, "draw", G_CALLBACK(on_draw), this);
  tooltips_quiet_after_press(view_);

  // Both widgets are held so the handlers can be disconnected after GTK destroyed them.
  window_ = GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(GTK_WINDOW(window_), wanted.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), wanted.decorated ? TRUE : FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), wanted.resizable ? TRUE : FALSE);
  if (wanted.keep_above) gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  if (wanted.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  }
  gtk_window_set_default_size(GTK_WINDOW(window_), wanted.width, wanted.height);
  if (wanted.min_size) {
    GdkGeometry hints{};
    hints.min_width = wanted.min_size->first;
    hints.min_height = wanted.min_size->second;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  if (app != nullptr) gtk_application_add_window(app, GTK_WINDOW(window_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

  webkit_web_view_load_uri(view_, page_url(wanted.page_path).c_str());
}

WebWindow::~WebWindow() {
  *open_ = false;
  // A listener dropped unsent counts as the window being gone.
  next_event_.clear();
  drops_.reset();
  bridge_detach(content_, host_);
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (!destroying_) gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
  if (view_ != nullptr) g_object_unref(view_);
  g_object_unref(content_);
}

void WebWindow::present() {
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void WebWindow::destroy() {
  if (!destroying_) gtk_widget_destroy(window_);
}

namespace {

// One event handed to a loaded page, waiting for the call's outcome.
struct Delivery {
  EventTarget::DeliveryFailed told;
  std::shared_ptr<const bool> open;  // false once the window is being destroyed
};

// Tells the sender why the call into the page failed, if it did. A window
// that is going away has no page left to miss the event.
void on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error == nullptr) return;
  if (*delivery->open) delivery->told(error->message != nullptr ? error->message : "the page could not be called");
  g_error_free(error);
}

}  // namespace

void WebWindow::deliver(std::string_view event, const std::string& payload_json,
                        const EventTarget::DeliveryFailed& failed) {
  // What went wrong is said with the window it went wrong in.
  EventTarget::DeliveryFailed told;
  if (failed) {
    told = [failed, label = host_.label](std::string_view why) { failed("window " + label + ": " + std::string(why)); };
  }
  // GVariant strings must be UTF-8; anything else could not reach the page intact.
  if (!g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr) ||
      !g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr)) {
    if (told) told("the event's name or payload is not UTF-8 text");
    return;
  }
  const std::string name(event);
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "event", g_variant_new_string(name.c_str()));
  g_variant_dict_insert_value(&dict, "payload", g_variant_new_string(payload_json.c_str()));
  GVariant* args = g_variant_dict_end(&dict);
  // Before its page has loaded, a window has no listener that could miss the
  // event, and the call may find the bridge not there yet: that is the page
  // still loading, not a failed delivery.
  GAsyncReadyCallback done = nullptr;
  gpointer data = nullptr;
  if (told && loaded_) {
    done = on_delivered;
    data = new Delivery{std::move(told), open_};
  }
  webkit_web_view_call_async_javascript_function(view_, kDeliverCall.data(), static_cast<gssize>(kDeliverCall.size()),
                                                 args, nullptr, nullptr, nullptr, done, data);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const bool allow = !w->hooks_.close_request || w->hooks_.close_request(w->host_.label);
  return allow ? FALSE : TRUE;
}

void WebWindow::fire_next_event() {
  auto listeners = std::move(next_event_);
  next_event_.clear();
  for (auto& l : listeners) l();
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->fire_next_event();
  if (w->hooks_.focus) w->hooks_.focus(w->host_.label, true);
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->fire_next_event();
  if (w->hooks_.focus) w->hooks_.focus(w->host_.label, false);
  return FALSE;
}

void WebWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->hooks_.scale_changed) w->hooks_.scale_changed(w->host_.label);
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->destroying_ = true;
  *w->open_ = false;
  w->fire_next_event();
  if (w->hooks_.destroyed) w->hooks_.destroyed(w->host_.label);
}

// The page redraws its maximise button from these: a new size, or a change
// of the maximised state (which a window manager may give without a resize).
gboolean WebWindow::on_configure(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  const auto& c = event->configure;
  // A maximized or full-screen window still has a size of its own to go
  // back to, which is what a later start should open at.
  if (!w->zoomed_) {
    GdkRectangle r{};
    gtk_window_get_position(GTK_WINDOW(w->window_), &r.x, &r.y);
    gtk_window_get_size(GTK_WINDOW(w->window_), &r.width, &r.height);
    w->normal_ = r;
  }
  if (c.width == w->last_width_ && c.height == w->last_height_) return FALSE;
  w->last_width_ = c.width;
  w->last_height_ = c.height;
  w->deliver(kResizedEvent, "{\"width\":" + std::to_string(c.width) + ",\"height\":" + std::to_string(c.height) + "}");
  return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->zoomed_ = (event->window_state.new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
  if ((event->window_state.changed_mask & GDK_WINDOW_STATE_MAXIMIZED) == 0) return FALSE;
  w->deliver(kResizedEvent, "{\"width\":" + std::to_string(w->last_width_) + ",\"height\":" +
                                std::to_string(w->last_height_) + "}");
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      if (uri != nullptr && is_page_url(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void WebWindow::on_zoom(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (webkit_web_view_get_zoom_level(w->view_) != 1.0) webkit_web_view_set_zoom_level(w->view_, 1.0);
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) w->committed_ = true;
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_FINISHED) w->loaded_ = event == WEBKIT_LOAD_FINISHED;
}

gboolean WebWindow::on_draw(GtkWidget*, cairo_t*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->committed_ && !w->painted_) {
    w->painted_ = true;
    if (w->hooks_.first_paint) w->hooks_.first_paint(w->host_.label);
  }
  return FALSE;
}

}  // namespace quillory::platform::gtk
