// GtkShell's inside, shared by its files (gtk_shell.cpp: the application and
// events; gtk_windows.cpp: the window operations). Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/platform/gtk/gtk_dialogs.h"
#include "desktop/platform/gtk/gtk_opener.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/uri_schemes.h"
#include "desktop/platform/gtk/web_window.h"

namespace quillory::platform::gtk {

struct GtkShell::Impl {
  GtkShell* shell = nullptr;
  ShellConfig config;
  SchemeSetup schemes;
  GtkApplication* app = nullptr;
  WebKitWebContext* context = nullptr;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows;
  std::atomic<std::uint64_t> listener_ids{0};
  int exit_code = 0;
  std::atomic<bool> loop_ended{false};  // set once the shutdown has begun; read from any thread
  std::vector<std::string> args;
  std::function<void(std::string_view)> first_paint;
  WindowEventHandler window_events;  // main thread only after set-up
  std::shared_ptr<EditorMenuHost> editor_menu;
  std::shared_ptr<GtkOpener> opener;
  std::shared_ptr<GtkDialogs> dialogs;

  static void on_startup(GApplication*, gpointer data);
  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data);
  static void on_shutdown(GApplication*, gpointer data);
  static gboolean on_terminate(gpointer data);
  static void on_monitors_changed(GdkScreen*, gpointer data);
};

}  // namespace quillory::platform::gtk
