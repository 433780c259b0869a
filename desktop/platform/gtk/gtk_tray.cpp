/*
 * Puts an icon with a menu in the desktop's tray and sends notifications. The build call turns the
 * given entries into GTK menu items, hands the menu to an indicator and remembers each item by its
 * id, so that set_enabled can find it later. A chosen item leads back through on_activate to the
 * menu handler with that id. Notifications need no icon: they share just the app name with the
 * rest, and a mutex keeps their lazy libnotify start apart from other threads.
 */
#include "desktop/platform/gtk/gtk_tray.h"

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <map>
#include <mutex>
#include <optional>

#include "desktop/platform/gio/tray_host_watch.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/tray_indicator.h"
#include "desktop/platform/gtk/xembed_tray.h"

namespace quillory::platform::gtk {

namespace {

class GtkTray final : public Tray {
 public:
  // Without a default display the name stays unset, and host_present then goes by the
  // StatusNotifier watch alone.
  explicit GtkTray(std::string app_name) : app_name_(std::move(app_name)) {
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr) x_display_ = gdk_display_get_name(display);
  }
  ~GtkTray() override {
    if (indicator_ != nullptr) g_object_unref(indicator_);
    std::lock_guard lock(notify_mutex_);
    // Balances a notify_init that succeeded; if no notification ever started libnotify, there is
    // nothing to undo.
    if (notify_ready_) notify_uninit();
  }

  std::expected<void, std::string> build(const TrayIcon& icon, TrayMenuHandler on_menu,
                                         TrayClickHandler on_click) override {
    if (indicator_ != nullptr) return std::unexpected(std::string("the tray icon is already built"));
    on_menu_ = std::move(on_menu);
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* secondary = nullptr;
    for (const auto& entry : icon.entries) {
      GtkWidget* item = entry.separator() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
      if (item == nullptr) return std::unexpected("the tray menu item " + entry.id + " could not be made");
      if (!entry.separator()) {
        gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
        // The item owns this heap copy and GObject deletes it with the item, so on_activate can
        // read the id even after the caller's TrayIcon is gone.
        auto* id = new std::string(entry.id);
        g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::on_activate), this);
        g_object_set_data_full(G_OBJECT(item), "quillory-id", id, [](gpointer p) { delete static_cast<std::string*>(p); });
        // Separators are never stored here. If two entries share an id, the later item replaces
        // the earlier one, and set_enabled reaches just the later.
        items_[entry.id] = item;
        if (entry.id == icon.secondary) secondary = item;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    const gchar* icon_name = gtk_window_get_default_icon_name();
    indicator_ = tray_indicator_new(icon.id.c_str(), icon_name != nullptr ? icon_name : "", std::move(on_click));
    if (indicator_ == nullptr) return std::unexpected(std::string("the tray icon could not be made"));
    app_indicator_set_title(indicator_, icon.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    if (secondary != nullptr) app_indicator_set_secondary_activate_target(indicator_, secondary);
    // A new indicator is passive and stays out of sight, so it is made active last, once its title
    // and menu are in place.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  bool post(std::function<void()> work) override {
    run_on_main(std::move(work));
    return true;
  }

  std::expected<void, std::string> set_enabled(std::string_view id, bool enabled) override {
    auto it = items_.find(std::string(id));
    if (it == items_.end()) return std::unexpected("the tray menu has no item " + std::string(id));
    gtk_widget_set_sensitive(it->second, enabled ? TRUE : FALSE);
    return {};
  }

  // With no StatusNotifier host the indicator docks its icon in an XEmbed
  // tray instead, which shows it just as well.
  bool host_present() const override {
    return host_.present() || (x_display_ && xembed_tray_present(*x_display_));
  }

  std::expected<void, std::string> notify(std::string_view title) override {
    std::lock_guard lock(notify_mutex_);
    if (!notify_ready_) {
      // A failed start leaves the flag false, so the next notification tries again.
      if (notify_init(app_name_.c_str()) == FALSE) return std::unexpected(std::string("libnotify did not start"));
      notify_ready_ = true;
    }
    NotifyNotification* n = notify_notification_new(std::string(title).c_str(), nullptr, nullptr);
    GError* error = nullptr;
    const gboolean shown = notify_notification_show(n, &error);
    g_object_unref(n);
    if (shown == FALSE) {
      // The message is copied before the GError that owns it is freed.
      std::string text = error != nullptr ? error->message : "the notification service did not answer";
      if (error != nullptr) g_error_free(error);
      return std::unexpected(text);
    }
    return {};
  }

 private:
  static void on_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<GtkTray*>(data);
    const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "quillory-id"));
    if (id != nullptr && self->on_menu_) self->on_menu_(*id);
  }

  std::string app_name_;
  // Null until build makes it; being set is also what makes a second build fail.
  AppIndicator* indicator_ = nullptr;
  // Made with the tray, on the GTK loop (or on a thread without a loop of
  // its own, which comes to the same): that loop hears hosts come and go.
  TrayHostWatch host_;
  std::optional<std::string> x_display_;  // GDK's X display, where an XEmbed tray would be
  TrayMenuHandler on_menu_;
  std::map<std::string, GtkWidget*> items_;  // owned by the menu, which the indicator keeps
  std::mutex notify_mutex_;
  bool notify_ready_ = false;
};

}  // namespace

std::shared_ptr<Tray> gtk_tray_new(std::string app_name) { return std::make_shared<GtkTray>(std::move(app_name)); }

}  // namespace quillory::platform::gtk
