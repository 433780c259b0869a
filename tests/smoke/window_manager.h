// A window manager for a real-X check that needs one, started from the
// check's own command line (check WINDOW-MANAGER [ARG...]) as its child and
// ended with it; and the wait for it to have taken the screen.
// Threads: construct on the main thread before GTK starts; the question runs
// on the GTK loop, asked from any other thread.
#pragma once

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "desktop/platform/gtk/main_thread.h"

// Last: Xlib's macros (Status, None) clash with names above.
#include <gdk/gdkx.h>

namespace quillory::smoke {

class WindowManager {
 public:
  // `argv`: the window manager's command line, ended by a null.
  explicit WindowManager(char** argv) : pid_(::fork()) {
    if (pid_ == 0) {
      // Nothing on the session bus to wait for: the accessibility bridge and
      // the settings service it would start can hold it up before it manages
      // the first window.
      ::setenv("NO_AT_BRIDGE", "1", 1);
      ::setenv("GSETTINGS_BACKEND", "memory", 1);
      ::execvp(argv[0], argv);
      std::perror("the window manager did not start");
      ::_exit(127);
    }
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t pid_;
};

// A window manager has taken the screen once it names itself on the root window.
inline bool window_manager_running() {
  auto named = platform::gtk::on_loop<bool>([]() -> platform::ShellResult<bool> {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && GDK_IS_X11_SCREEN(screen) &&
           std::string(gdk_x11_screen_get_window_manager_name(screen)) != "unknown";
  });
  return named && *named;
}

}  // namespace quillory::smoke
