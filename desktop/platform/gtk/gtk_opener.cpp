/*
 * Hands an address to GIO's asynchronous launcher from the main loop and reports the outcome
 * through the caller's callback. open_url moves that callback to the heap as the launch's user
 * data, and launched takes it back and runs it once. An empty result means the handler was
 * started; otherwise it carries a reason.
 */
#include "desktop/platform/gtk/gtk_opener.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "desktop/platform/gtk/main_thread.h"

namespace quillory::platform::gtk {

namespace {

void launched(GObject*, GAsyncResult* result, gpointer data) {
  // Frees the callback on both ways out.
  std::unique_ptr<Opener::Done> done(static_cast<Opener::Done*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)(std::nullopt);
    return;
  }
  std::string why = error != nullptr && error->message != nullptr ? error->message : "no program opens it";
  if (error != nullptr) g_error_free(error);
  (*done)(std::move(why));
}

}  // namespace

GtkOpener::GtkOpener(std::function<_GtkWindow*(std::string_view label)> window_of)
    : window_of_(std::move(window_of)) {}

void GtkOpener::open_url(std::string_view window, std::string url, Done done) {
  run_on_main([this, label = std::string(window), url = std::move(url), done = std::move(done)]() mutable {
    GtkWindow* owner = window_of_ ? window_of_(label) : nullptr;
    // Without an owner the default display serves; without any display the launch goes ahead with
    // no context.
    GdkDisplay* display = owner != nullptr ? gtk_widget_get_display(GTK_WIDGET(owner)) : gdk_display_get_default();
    GAppLaunchContext* context = nullptr;
    if (display != nullptr) {
      GdkAppLaunchContext* gdk_context = gdk_display_get_app_launch_context(display);
      gdk_app_launch_context_set_timestamp(gdk_context, gtk_get_current_event_time());
      context = G_APP_LAUNCH_CONTEXT(gdk_context);
    }
    g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, launched, new Done(std::move(done)));
    if (context != nullptr) g_object_unref(context);
  });
}

}  // namespace quillory::platform::gtk
