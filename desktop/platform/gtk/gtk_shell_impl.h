// GtkShell's inside, shared by its files (gtk_shell.cpp: the application and
// events; gtk_windows.cpp: the window operations). Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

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

}  // namespace quillory::platform::gtk
