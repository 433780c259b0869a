// GtkShell's window operations. Each request hops to the GTK loop and waits
// for it there (the foreground hand-off is only queued), so requests are
// carried out in the order they were sent and a question sees every change
// sent before it. GTK 3 on X11 measures in
// application pixels with one scale for the whole display; the operations
// speak physical pixels, so positions and sizes are scaled on the way.
#include <string>
#include <variant>

#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/gtk_shell_impl.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/user_time.h"

// Last: Xlib's macros (Status, None) clash with names above.
#include <gdk/gdkx.h>

namespace quillory::platform::gtk {

namespace {

// Turns the answer of an operation that has no value into a plain status, keeping the error text.
ShellStatus status_of(const ShellResult<std::monostate>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

std::string missing(std::string_view label) { return "there is no window labelled " + std::string(label); }

// Takes the first monitor's factor for the whole display, and 1 when there is no display or
// monitor to ask.
int display_scale() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || gdk_display_get_n_monitors(display) == 0) return 1;
  return gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0));
}

// The window's requested position and size, in application pixels.
GdkRectangle requested_rect(GtkWindow* window) {
  GdkRectangle r{};
  gtk_window_get_position(window, &r.x, &r.y);
  gtk_window_get_size(window, &r.width, &r.height);
  return r;
}

// Application to physical pixels. Positions may be negative, on a monitor left of or above the
// origin, but sizes are clamped to 0 before they become unsigned. At scale 2, x = -10 and width
// 800 give -20 and 1600.
Rect scaled(const GdkRectangle& r, int s) {
  return Rect{r.x * s, r.y * s, static_cast<std::uint32_t>(std::max(0, r.width) * s),
              static_cast<std::uint32_t>(std::max(0, r.height) * s)};
}

// Runs `f` with the window labelled `label` on the loop.
template <class T, class F>
ShellResult<T> with_window(GtkShell::Impl* impl, std::string_view label, F f) {
  // The window is looked up inside the closure, so the map is touched on the loop alone, and a
  // label whose window has gone by then gives an error instead of a stale pointer. The label is
  // copied into the closure because the view belongs to the caller.
  return on_loop<T>([impl, name = std::string(label), f = std::move(f)]() -> ShellResult<T> {
    auto it = impl->windows.find(name);
    if (it == impl->windows.end()) return std::unexpected(missing(name));
    return f(it->second->gtk_window());
  });
}

template <class F>
ShellStatus change_window(GtkShell::Impl* impl, std::string_view label, F f) {
  // Success means that the window was found and `f` ran; what `f` asked of GTK has no result of
  // its own to pass on.
  return status_of(with_window<std::monostate>(impl, label, [f](GtkWindow* window) -> ShellResult<std::monostate> {
    f(window);
    return std::monostate{};
  }));
}

// How long a presented window may take to get the focus before the window
// manager counts as having refused it. A window manager answers at once; the
// rest is room for a busy loop to take the focus event in.
constexpr guint kFocusWaitMs = 1000;

// Watches a presented window until it gets the focus or the wait ends: a
// window still shown without the focus then is reported refused.
struct FocusWatch {
  GtkWindow* window;  // cleared by GObject when the window goes
  // Called at most once, and for a refusal alone; a window that gets the focus ends the watch
  // without a report.
  ForegroundReport report;
  gulong handler = 0;
  // 0 once the timeout has fired, which tells end() that there is no source left to remove.
  guint timer = 0;

  // The one place a watch is deleted, reached from the focus signal or the timeout. Both callbacks
  // hold the raw pointer, so the signal and the timer are taken off before the delete. If the
  // window has gone, its handler went with it and the weak pointer is already cleared, so just the
  // timer and the memory remain.
  static void end(FocusWatch* w) {
    if (w->window != nullptr) {
      g_signal_handler_disconnect(w->window, w->handler);
      g_object_remove_weak_pointer(G_OBJECT(w->window), reinterpret_cast<gpointer*>(&w->window));
    }
    if (w->timer != 0) g_source_remove(w->timer);
    delete w;
  }
  static void activated(GObject*, GParamSpec*, gpointer data) {
    auto* w = static_cast<FocusWatch*>(data);
    // The property also changes when the focus is lost, so the watch ends just when the window is
    // active now.
    if (w->window != nullptr && gtk_window_is_active(w->window)) end(w);
  }
  static gboolean waited(gpointer data) {
    auto* w = static_cast<FocusWatch*>(data);
    // Returning G_SOURCE_REMOVE takes the source off by itself; without this reset end() would
    // remove the same id a second time.
    w->timer = 0;
    // A window destroyed or hidden during the wait was not refused by the window manager, so the
    // watch then ends in silence.
    if (w->window != nullptr && gtk_widget_get_visible(GTK_WIDGET(w->window)) && !gtk_window_is_active(w->window) &&
        w->report) {
      w->report(ForegroundEnd::refused, {});
    }
    end(w);
    return G_SOURCE_REMOVE;
  }
};

void focus_watch_start(GtkWindow* window, ForegroundReport report) {
  auto* w = new FocusWatch{window, std::move(report)};
  // Registers the field's own address, so the watch must stay at one place in memory until end()
  // unregisters it; that is why it lives on the heap.
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&w->window));
  w->handler = g_signal_connect(window, "notify::is-active", G_CALLBACK(FocusWatch::activated), w);
  w->timer = g_timeout_add(kFocusWaitMs, FocusWatch::waited, w);
}

}  // namespace

void GtkShell::set_window_events(WindowEventHandler handler) {
  // The handler is replaced on the loop, where it is also used, so the swap needs no lock.
  run_on_main([impl = impl_.get(), handler = std::move(handler)]() mutable { impl->window_events = std::move(handler); });
}

bool GtkShell::window_exists(std::string_view label) {
  auto r = on_loop<bool>([impl = impl_.get(), name = std::string(label)]() -> ShellResult<bool> {
    return impl->windows.contains(name);
  });
  // The interface has room for a plain yes or no here, so a hop to the loop that fails counts as
  // no window.
  return r && *r;
}

ShellResult<bool> GtkShell::is_visible(std::string_view label) {
  return with_window<bool>(impl_.get(), label, [=](GtkWindow* window) -> ShellResult<bool> { return gtk_widget_get_visible(GTK_WIDGET(window)) == TRUE; });
}

ShellResult<bool> GtkShell::is_minimized(std::string_view label) {
  return with_window<bool>(impl_.get(), label, [=](GtkWindow* window) -> ShellResult<bool> {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window));
    // A window not yet realized has no GdkWindow, and so no state; it counts as not minimized.
    return g != nullptr && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

ShellResult<bool> GtkShell::is_maximized(std::string_view label) {
  return with_window<bool>(impl_.get(), label, [=](GtkWindow* window) -> ShellResult<bool> { return gtk_window_is_maximized(window) == TRUE; });
}

ShellResult<double> GtkShell::scale(std::string_view label) {
  return with_window<double>(impl_.get(), label, [=](GtkWindow* window) -> ShellResult<double> { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window))); });
}

ShellResult<WindowFrame> GtkShell::frame(std::string_view label) {
  return with_window<WindowFrame>(impl_.get(), label, [=](GtkWindow* window) -> ShellResult<WindowFrame> {
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    // The position and size GTK answers include every request made so far,
    // also for a window not yet mapped, where the X window's own extents
    // would still show where it was made. The program's windows have no
    // decorations and no client-side shadow, so the frame is the window.
    GdkRectangle outer = requested_rect(window);
    GdkRectangle visible = outer;
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window));
    // With decorations, the outer rectangle comes from the window manager's frame and the visible
    // one from the client area inside it. A 30 pixel title bar on an 800 by 600 window at (100,
    // 100) gives outer (100, 100, 800, 630) and visible (100, 130, 800, 600), both then scaled.
    // Before the window is mapped there is no frame to measure, so both keep the requested
    // rectangle.
    if (gtk_window_get_decorated(window) && g != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
      gdk_window_get_frame_extents(g, &outer);
      int ox = 0;
      int oy = 0;
      gdk_window_get_origin(g, &ox, &oy);
      visible = GdkRectangle{ox, oy, gdk_window_get_width(g), gdk_window_get_height(g)};
    }
    return WindowFrame{scaled(outer, s), scaled(visible, s)};
  });
}

ShellResult<std::pair<std::uint32_t, std::uint32_t>> GtkShell::inner_size(std::string_view label) {
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  return with_window<Size>(impl_.get(), label, [=](GtkWindow* window) -> ShellResult<Size> {
    int w = 0;
    int h = 0;
    // This is the size without decorations, including a resize that was asked for but not yet
    // carried out. A window of 800 by 600 at scale 2 answers 1600 by 1200.
    gtk_window_get_size(window, &w, &h);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    return Size{static_cast<std::uint32_t>(std::max(0, w) * s), static_cast<std::uint32_t>(std::max(0, h) * s)};
  });
}

ShellResult<WindowPlace> GtkShell::place(std::string_view label) {
  // Looks the window up itself, since with_window passes on just the GtkWindow and the remembered
  // normal rectangle is kept by the WebWindow.
  return on_loop<WindowPlace>([impl = impl_.get(), name = std::string(label)]() -> ShellResult<WindowPlace> {
    auto it = impl->windows.find(name);
    if (it == impl->windows.end()) return std::unexpected(missing(name));
    GtkWindow* window = it->second->gtk_window();
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window));
    const bool full = g != nullptr && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    const bool maximized = gtk_window_is_maximized(window) == TRUE;
    // Maximized or full screen, the window covers the screen; its place is
    // the one it goes back to.
    const auto& normal = it->second->normal_rect();
    // When no normal rectangle is remembered, the current one is used even for a maximized or
    // full-screen window.
    const GdkRectangle own = (maximized || full) && normal ? *normal : requested_rect(window);
    const Rect r = scaled(own, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    // Width and height are at least 1, so a place never describes an empty window. The two flags
    // are told separately, as a window can be full screen and maximized at once.
    return WindowPlace{r.x, r.y, std::max(1u, r.width), std::max(1u, r.height), maximized, full};
  });
}

ShellResult<std::vector<MonitorArea>> GtkShell::monitors() {
  return on_loop<std::vector<MonitorArea>>([]() -> ShellResult<std::vector<MonitorArea>> {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::unexpected(std::string("there is no display"));
    std::vector<MonitorArea> out;
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      // Each monitor is scaled by its own factor, and that factor is reported beside its areas.
      // The work area is the part that panels and docks leave free.
      const int s = gdk_monitor_get_scale_factor(m);
      GdkRectangle geometry{};
      GdkRectangle work{};
      gdk_monitor_get_geometry(m, &geometry);
      gdk_monitor_get_workarea(m, &work);
      out.push_back(MonitorArea{scaled(geometry, s), scaled(work, s), static_cast<double>(s)});
    }
    return out;
  });
}

ShellResult<Point> GtkShell::cursor() {
  return on_loop<Point>([]() -> ShellResult<Point> {
    GdkDisplay* display = gdk_display_get_default();
    // Each step passes null on, so a missing display, seat or pointer device all end in the one
    // error below.
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return std::unexpected(std::string("there is no pointer"));
    double x = 0;
    double y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    // The pointer's position is in application pixels of the whole screen, not of a window, so the
    // display's scale applies. It is kept as a double: 100.5 at scale 2 gives 201.
    const int s = display_scale();
    return Point{x * s, y * s};
  });
}

ShellStatus GtkShell::create(const WindowLook& look) {
  WindowSettings settings;
  settings.label = look.label;
  settings.page_path = look.page_path;
  settings.title = look.title;
  settings.width = look.width;
  settings.height = look.height;
  settings.min_size = look.min_size;
  settings.init_scripts = look.init_scripts;
  settings.background_rgba = look.background_rgba;
  settings.resizable = look.resizable;
  settings.decorated = look.decorated;
  settings.keep_above = look.keep_above;
  settings.skip_taskbar = look.skip_taskbar;
  // The settings are copied into the closure, and the window is made on the loop, as create_window
  // requires. Its false, for instance for a label already in use, becomes an error here. The new
  // window stays hidden until show or foreground's caller asks for it to be shown.
  return status_of(on_loop<std::monostate>([this, settings]() -> ShellResult<std::monostate> {
           if (!create_window(settings)) return std::unexpected(std::string("the window could not be made"));
           return std::monostate{};
         }));
}

// This and the next state changes are requests to GTK and, through it, to the window manager. A
// good status does not mean that the change is on screen yet, so is_maximized, for one, may still
// give the old answer right after maximize.
ShellStatus GtkShell::show(std::string_view label) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); });
}
ShellStatus GtkShell::hide(std::string_view label) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
}
ShellStatus GtkShell::unminimize(std::string_view label) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) { gtk_window_deiconify(window); });
}
ShellStatus GtkShell::maximize(std::string_view label) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) { gtk_window_maximize(window); });
}
ShellStatus GtkShell::unmaximize(std::string_view label) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) { gtk_window_unmaximize(window); });
}
ShellStatus GtkShell::set_fullscreen(std::string_view label, bool on) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) { if (on) gtk_window_fullscreen(window); else gtk_window_unfullscreen(window); });
}
ShellStatus GtkShell::center(std::string_view label) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window)));
    // A window that lies on no known monitor is centred on the primary one; if there is none
    // either, it stays where it is.
    if (m == nullptr) m = gdk_display_get_primary_monitor(display);
    if (m != nullptr) {
      GdkRectangle work{};
      gdk_monitor_get_workarea(m, &work);
      int w = 0;
      int h = 0;
      gtk_window_get_size(window, &w, &h);
      // Work area, window size and move are all in application pixels, so nothing is scaled here.
      // In a work area of 1920 by 1040 at (0, 0), a window of 800 by 600 goes to (560, 220). A
      // window larger than the work area starts at its top left corner, because the offsets do not
      // go below 0.
      gtk_window_move(window, work.x + std::max(0, (work.width - w) / 2), work.y + std::max(0, (work.height - h) / 2));
    }
  });
}
ShellStatus GtkShell::set_position(std::string_view label, std::int32_t x, std::int32_t y) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) {
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    // Integer division rounds towards zero, so an odd physical position cannot be kept at scale 2:
    // 101 becomes 50, which frame later answers as 100.
    gtk_window_move(window, x / s, y / s);
  });
}
ShellStatus GtkShell::set_inner_size(std::string_view label, std::uint32_t width, std::uint32_t height) {
  return change_window(impl_.get(), label, [=](GtkWindow* window) {
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    // GTK takes sizes above 0 alone, so the division must not end at 0: a width of 1 at scale 2
    // would be 0 and is raised to 1.
    gtk_window_resize(window, std::max(1, static_cast<int>(width / s)), std::max(1, static_cast<int>(height / s)));
  });
}
// For an unknown label the error is the whole answer, and `gone` is dropped without being called.
// Otherwise the window takes the callback over, and this call returns without waiting for the
// event.
ShellStatus GtkShell::on_next_event(std::string_view label, std::function<void()> gone) {
  return status_of(on_loop<std::monostate>([impl = impl_.get(), name = std::string(label),
                                  gone = std::move(gone)]() mutable -> ShellResult<std::monostate> {
           auto it = impl->windows.find(name);
           if (it == impl->windows.end()) return std::unexpected(missing(name));
           it->second->on_next_event(std::move(gone));
           return std::monostate{};
         }));
}
ShellStatus GtkShell::destroy(std::string_view label) {
  // An unknown label is an error here, so a caller that destroys a window twice can learn of it
  // from the second call.
  return status_of(on_loop<std::monostate>([impl = impl_.get(), name = std::string(label)]() -> ShellResult<std::monostate> {
           auto it = impl->windows.find(name);
           if (it == impl->windows.end()) return std::unexpected(missing(name));
           it->second->destroy();
           return std::monostate{};
         }));
}
// Does not wait for the outcome: the status is good even for an unknown label, and what went wrong
// comes through `report` later. A window that is hidden, minimized or already active, or that gets
// the focus in time, ends without any report, so a caller must not wait for one.
ShellStatus GtkShell::foreground(std::string_view label, ForegroundReport report) {
  run_on_main([impl = impl_.get(), name = std::string(label), report = std::move(report)]() mutable {
    auto it = impl->windows.find(name);
    if (it == impl->windows.end()) {
      if (report) report(ForegroundEnd::no_window, missing(name));
      return;
    }
    GtkWindow* window = it->second->gtk_window();
    // A hidden window may have no native window yet; it is left alone as it is.
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window));
    // Presenting needs an X server time, which exists for an X11 window alone, so the backend is
    // checked before the time is asked for.
    if (g == nullptr || !GDK_IS_X11_WINDOW(g)) {
      if (report) report(ForegroundEnd::no_window, "the window has no X11 window");
      return;
    }
    if ((gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0) return;
    if (gtk_window_is_active(window)) return;
    // Window managers compare this time with the user's last action to decide whether a window may
    // take the focus; a stale time can get the request refused.
    gtk_window_present_with_time(window, user_time_for(gdk_window_get_display(g)));
    // The focus arrives as a later event on this same loop, so a watch started after the request
    // still sees it.
    focus_watch_start(window, std::move(report));
  });
  return {};
}

ShellStatus GtkShell::queue_on_loop(std::function<void()> work) {
  // Work offered once the shutdown has begun is turned down with an error, so the caller knows
  // that it will not run. The flag is atomic because this check happens on the calling thread.
  if (impl_->loop_ended.load()) return std::unexpected(std::string("the window loop has ended"));
  queue_on_main(std::move(work));
  return {};
}

void GtkShell::exit(int code) { quit(code); }

}  // namespace quillory::platform::gtk
