/*
 * The first successful show initialises libnotify, later ones reuse it, and the destructor undoes
 * it only if it happened. Each notification and error is owned by a unique_ptr, so every return
 * path releases them.
 */
#include "desktop/platform/gtk/libnotify_notifications.h"

#include <libnotify/notify.h>

#include <memory>

namespace quillory::platform::gtk {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

LibnotifyNotifications::LibnotifyNotifications(std::string app_name) : app_name_(std::move(app_name)) {}

LibnotifyNotifications::~LibnotifyNotifications() {
  std::lock_guard lock(mutex_);
  if (initialised_) notify_uninit();
}

bool LibnotifyNotifications::show(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex_);
  if (!initialised_) {
    // Tried again on the next show when the bus was not there yet.
    if (notify_init(app_name_.c_str()) == FALSE) return false;
    initialised_ = true;
  }
  // The C calls need null-terminated text, which a string_view does not promise.
  const std::string summary(title);
  const std::string text(body);
  std::unique_ptr<NotifyNotification, GObjectUnref> note(notify_notification_new(summary.c_str(), text.c_str(), nullptr));
  if (!note) return false;
  GError* raw = nullptr;
  const bool shown = notify_notification_show(note.get(), &raw) != FALSE;
  // Takes ownership of whatever the call stored in raw; when that is null, the deleter is not run.
  std::unique_ptr<GError, GErrorFree> error(raw);
  return shown && !error;
}

}  // namespace quillory::platform::gtk
