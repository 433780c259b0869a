// The session the real-X window checks run in: the GTK shell serving one
// page at every path, the real back end over a store in a temporary folder,
// and the check's scenarios on a driver thread once the shell is ready, under
// a time limit. register_windows gives the back end the shell's window
// operations and events, as the program's own set-up does.
// Threads: run_shell_session on the main thread, which it gives to the GTK
// loop; `ready` runs on the loop, `drive` on its own thread.
#pragma once

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/backend/backend.h"
#include "desktop/launch/desktop_states.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/pop/window_events.h"

namespace quillory::smoke {

struct ShellSession {
  std::string app_id;
  std::string page;
  std::filesystem::path dir;  // the store's folder; removed at the end
  // Wraps the back end's command handler (none: the handler as it is).
  std::function<platform::InvokeHandler(platform::InvokeHandler)> wrap_invoke;
  std::function<void(platform::gtk::GtkShell&, desktop::Backend&)> ready;  // on the loop, before `drive`
  std::function<void(platform::gtk::GtkShell&, desktop::Backend&)> drive;
  std::function<void(desktop::Backend&)> on_exit;
  int limit_seconds = 120;
  std::function<void()> timed_out;  // says so before the process ends with 1
};

// The shell's window operations and events for the desktop code, and the
// window-state file at `state_file`.
inline void register_windows(platform::gtk::GtkShell& shell, desktop::Backend& backend,
                             const std::filesystem::path& state_file) {
  const auto& handle = backend.handle();
  handle->manage(std::shared_ptr<platform::WindowShell>(&shell, [](auto*) {}));
  desktop::desktop_states_register(*handle, state_file);
  std::weak_ptr<desktop::AppHandle> weak = handle;
  shell.set_window_events([weak](std::string_view label, platform::WindowEventKind kind) {
    auto h = weak.lock();
    return h ? desktop::window_event_dispatch(h, label, kind) : false;
  });
}

// Runs the session to the loop's end and answers its exit code.
inline int run_shell_session(int argc, char** argv, ShellSession session) {
  std::filesystem::create_directories(session.dir);
  desktop::Backend backend;
  platform::gtk::ShellConfig config;
  config.app_id = session.app_id;
  config.pages = [&session](std::string_view) {
    return std::optional<platform::PageFile>(
        platform::PageFile{{session.page.begin(), session.page.end()}, "text/html", ""});
  };
  config.invoke = session.wrap_invoke ? session.wrap_invoke(backend.invoke_handler()) : backend.invoke_handler();
  std::thread driver;
  platform::gtk::GtkShell* shell_ptr = nullptr;
  config.on_ready = [&](platform::gtk::GtkShell& shell, std::vector<std::string>) {
    backend.start(session.dir / "Quillory" / "quillory.db",
                  std::shared_ptr<platform::EventTarget>(&shell, [](auto*) {}));
    if (session.ready) session.ready(shell, backend);
    driver = std::thread([&] { session.drive(*shell_ptr, backend); });
    g_timeout_add_seconds(static_cast<guint>(session.limit_seconds), [](gpointer data) {
      auto* s = static_cast<ShellSession*>(data);
      if (s->timed_out) s->timed_out();
      std::fflush(stdout);
      std::_Exit(1);
      return G_SOURCE_REMOVE;
    }, &session);
  };
  if (session.on_exit) config.on_exit = [&] { session.on_exit(backend); };
  platform::gtk::GtkShell shell(std::move(config));
  shell_ptr = &shell;
  const int code = shell.run(argc, argv);
  if (driver.joinable()) driver.join();
  backend.shutdown();
  std::filesystem::remove_all(session.dir);
  return code;
}

}  // namespace quillory::smoke
