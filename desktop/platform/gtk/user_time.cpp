/*
 * Remembers the latest noted time in one variable and offers the later of it and GDK's own.
 */
#include "desktop/platform/gtk/user_time.h"

#include <gdk/gdkx.h>

namespace quillory::platform::gtk {

namespace {

std::uint32_t noted = 0;  // main thread only

}  // namespace

void user_time_note(std::uint32_t time) {
  if (user_time_later(time, noted)) noted = time;
}

std::uint32_t user_time_for(GdkDisplay* display) {
  // Only X11 displays have such a time; others count as 0, no time.
  const std::uint32_t own =
      display != nullptr && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : 0;
  return user_time_later(noted, own) ? noted : own;
}

}  // namespace quillory::platform::gtk
