#include "desktop/platform/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "desktop/platform/gtk/gtk_editor_menu.h"
#include "desktop/platform/gtk/gtk_shell_impl.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/user_time.h"
#include "desktop/platform/gtk/uri_schemes.h"
#include "desktop/platform/gtk/web_window.h"

namespace quillory::platform::gtk {


namespace {

// A start that cannot go on ends as a panic would: one line on standard
// error, status 101.
[[noreturn]] void start_failed(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

[[noreturn]] void setup_failed(const char* what) { start_failed(std::string("Failed to setup app: ") + what); }

[[noreturn]] void build_failed(const std::string& error) {
  start_failed("building the application failed: " + error);
}

// The X server time of the user's action that started a second launch, from
// its startup notification id ("..._TIME<time>"); 0 when it has none.
std::uint32_t startup_time(GApplicationCommandLine* line) {
  GVariant* data = g_application_command_line_get_platform_data(line);
  if (data == nullptr) return 0;
  std::uint32_t time = 0;
  const char* id = nullptr;
  if (g_variant_lookup(data, "desktop-startup-id", "&s", &id) && id != nullptr) {
    if (const char* t = std::strstr(id, "_TIME")) time = static_cast<std::uint32_t>(std::strtoul(t + 5, nullptr, 10));
  }
  g_variant_unref(data);
  return time;
}

}  // namespace

// A session that ends, or Ctrl+C, quits as the program's own quit does, so
// the exit steps run.
gboolean GtkShell::Impl::on_terminate(gpointer data) {
  static_cast<Impl*>(data)->shell->quit(0);
  return G_SOURCE_CONTINUE;
}

void GtkShell::Impl::on_monitors_changed(GdkScreen*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (!impl->window_events) return;
  std::vector<std::string> labels;
  for (auto& [label, window] : impl->windows) labels.push_back(label);
  for (const auto& label : labels) (void)impl->window_events(label, WindowEventKind::displays_changed);
}

void GtkShell::Impl::on_startup(GApplication* app, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  // Closing the last window must not end the process; only quit() does.
  g_application_hold(app);
  // The windows and the tray show the icon installed under the application id.
  gtk_window_set_default_icon_name(impl->config.app_id.c_str());
  g_unix_signal_add(SIGTERM, on_terminate, impl);
  g_unix_signal_add(SIGINT, on_terminate, impl);
  impl->context = webkit_web_context_get_default();
  if (GdkScreen* screen = gdk_screen_get_default()) {
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), impl);
  }
  register_schemes(impl->context, impl->schemes);
  if (!impl->config.on_ready) return;
  try {
    impl->config.on_ready(*impl->shell, impl->args);
  } catch (const std::exception& e) {
    setup_failed(e.what());
  } catch (...) {
    setup_failed("unknown error");
  }
}

int GtkShell::Impl::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (!g_application_command_line_get_is_remote(line)) return 0;
  // A second launch: its arguments and working folder come to us, and it
  // ends with code 0.
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  std::optional<std::string> cwd;
  if (const char* dir = g_application_command_line_get_cwd(line)) cwd = dir;
  user_time_note(startup_time(line));
  if (impl->config.on_second_launch) {
    try {
      impl->config.on_second_launch(std::move(args), std::move(cwd));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "a second launch could not be handled: %s\n", e.what());
    }
  }
  g_application_command_line_set_exit_status(line, 0);
  return 0;
}

void GtkShell::Impl::on_shutdown(GApplication*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->loop_ended.store(true);
  // A chooser still open answers "cancelled" first, so the exit steps never
  // wait for a body that waits for the user.
  impl->dialogs->cancel_all();
  if (impl->config.on_exit) {
    try {
      impl->config.on_exit();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the exit steps failed: %s\n", e.what());
    }
  }
  impl->windows.clear();
}

GtkShell::GtkShell(ShellConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->shell = this;
  impl_->config = std::move(config);
  Impl* impl = impl_.get();
  impl_->schemes = SchemeSetup{impl_->config.pages, impl_->config.attachment, impl_->config.theme,
                               [impl](WebKitWebView* view) -> BridgeHost* {
                                 for (auto& [label, window] : impl->windows) {
                                   if (window->shows(view)) return &window->bridge();
                                 }
                                 return nullptr;
                               }};
  auto window_of = [impl](std::string_view label) -> GtkWindow* { return impl->shell->native_window(label); };
  impl_->opener = std::make_shared<GtkOpener>(window_of);
  impl_->dialogs = std::make_shared<GtkDialogs>(window_of);
}

std::shared_ptr<Opener> GtkShell::opener() const { return impl_->opener; }
std::shared_ptr<Dialogs> GtkShell::dialogs() const { return impl_->dialogs; }

GtkShell::~GtkShell() {
  impl_->windows.clear();
  if (impl_->app != nullptr) g_object_unref(impl_->app);
}

int GtkShell::run(int argc, char** argv) {
  impl_->args.assign(argv, argv + argc);
  // As g_application_run would name the program, before GTK names its windows' class.
  if (g_get_prgname() == nullptr && argc > 0) {
    gchar* name = g_path_get_basename(argv[0]);
    g_set_prgname(name);
    g_free(name);
  }
  // Window placement and key grabs need X11 (XWayland under Wayland).
  gdk_set_allowed_backends("x11");
  // The loop needs the display, and the single instance needs the session
  // bus; without either the application cannot be built, and the program
  // says so instead of ending as GTK or GLib would.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* name = gdk_get_display_arg_name();
    build_failed(std::string("cannot open display: ") + (name != nullptr && *name != '\0' ? name : "DISPLAY is not set"));
  }
  impl_->app = gtk_application_new(impl_->config.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(impl_->app, "startup", G_CALLBACK(Impl::on_startup), impl_.get());
  g_signal_connect(impl_->app, "command-line", G_CALLBACK(Impl::on_command_line), impl_.get());
  g_signal_connect(impl_->app, "shutdown", G_CALLBACK(Impl::on_shutdown), impl_.get());
  // The bus connection is the one the application registers on; it is held
  // for the whole run so that registration finds it made.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    const std::string text = error != nullptr ? error->message : "there is no session bus";
    g_clear_error(&error);
    build_failed(text);
  }
  const int status = g_application_run(G_APPLICATION(impl_->app), argc, argv);
  g_object_unref(bus);
  return status != 0 ? status : impl_->exit_code;
}

void GtkShell::post(std::function<void()> work) { run_on_main(std::move(work)); }

void GtkShell::quit(int code) {
  run_on_main([impl = impl_.get(), code] {
    impl->exit_code = code;
    if (impl->app != nullptr) g_application_quit(G_APPLICATION(impl->app));
  });
}

bool GtkShell::has_window(std::string_view label) const { return impl_->windows.contains(label); }

bool GtkShell::create_window(const WindowSettings& settings) {
  if (impl_->context == nullptr || impl_->windows.contains(settings.label)) return false;
  BridgeHost host;
  host.label = settings.label;
  host.admission = &impl_->config.admission;
  host.invoke = &impl_->config.invoke;
  host.events = this;
  host.developer = impl_->config.developer;
  host.listener_ids = &impl_->listener_ids;
  host.opener = impl_->opener.get();
  Impl* impl = impl_.get();
  WindowHooks hooks;
  hooks.close_request = [impl](std::string_view label) {
    if (impl->window_events) return !impl->window_events(label, WindowEventKind::close_requested);
    return !impl->config.on_close_request || impl->config.on_close_request(label);
  };
  hooks.focus = [impl](std::string_view label, bool focused) {
    if (impl->window_events) {
      (void)impl->window_events(label, focused ? WindowEventKind::focused : WindowEventKind::unfocused);
    }
  };
  hooks.scale_changed = [impl](std::string_view label) {
    if (impl->window_events) (void)impl->window_events(label, WindowEventKind::displays_changed);
  };
  hooks.first_paint = [impl](std::string_view label) {
    if (impl->first_paint) impl->first_paint(label);
  };
  auto window = std::make_unique<WebWindow>(impl->app, impl->context, settings, std::move(host), WindowHooks{});
  WebWindow* raw = window.get();
  hooks.destroyed = [impl, raw](std::string_view label) {
    // Dropped after the signal has run, and only if no newer window took the label.
    const std::string name(label);
    if (impl->window_events) (void)impl->window_events(name, WindowEventKind::destroyed);
    run_on_main([impl, raw, name] {
      auto it = impl->windows.find(name);
      if (it != impl->windows.end() && it->second.get() == raw) impl->windows.erase(it);
    });
  };
  window->set_hooks(std::move(hooks));
  if (impl->editor_menu) editor_menu_attach(window->view(), settings.label, impl->editor_menu);
  impl->windows.emplace(settings.label, std::move(window));
  return true;
}

GtkWindow* GtkShell::native_window(std::string_view label) const {
  auto it = impl_->windows.find(label);
  return it == impl_->windows.end() ? nullptr : it->second->gtk_window();
}

void GtkShell::set_editor_menu(std::shared_ptr<EditorMenuHost> host) { impl_->editor_menu = std::move(host); }

bool GtkShell::present_window(std::string_view label) {
  auto it = impl_->windows.find(label);
  if (it == impl_->windows.end()) return false;
  it->second->present();
  return true;
}

void GtkShell::destroy_window(std::string_view label) {
  auto it = impl_->windows.find(label);
  if (it != impl_->windows.end()) it->second->destroy();
}

bool GtkShell::prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  const bool dark_theme = theme != nullptr && std::string_view(theme).ends_with("-dark");
  g_free(theme);
  return dark || dark_theme;
}

void GtkShell::emit(std::string_view event, std::string payload_json) {
  run_on_main([impl = impl_.get(), event = std::string(event), payload = std::move(payload_json)] {
    for (auto& [label, window] : impl->windows) window->deliver(event, payload);
  });
}

void GtkShell::emit_reporting(std::string_view event, std::string payload_json, DeliveryFailed failed) {
  run_on_main([impl = impl_.get(), event = std::string(event), payload = std::move(payload_json),
               failed = std::move(failed)] {
    for (auto& [label, window] : impl->windows) window->deliver(event, payload, failed);
  });
}

void GtkShell::emit_to(std::string_view window, std::string_view event, std::string payload_json) {
  run_on_main([impl = impl_.get(), label = std::string(window), event = std::string(event),
               payload = std::move(payload_json)] {
    auto it = impl->windows.find(label);
    if (it != impl->windows.end()) it->second->deliver(event, payload);
  });
}

void GtkShell::on_first_paint(std::function<void(std::string_view label)> callback) {
  impl_->first_paint = std::move(callback);
}

}  // namespace quillory::platform::gtk
