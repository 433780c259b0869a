// The main window's saved place when it closes maximized or full screen,
// under a real X server with a window manager (one that maximizes): the
// place written is the window's own size and position to go back to, with
// the state beside it, never the screen-sized area it covers meanwhile.
// Run as: x-session ... -- window-place-check WINDOW-MANAGER [ARG...]
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/platform/gtk/main_thread.h"
#include "desktop/windows/main_window_close.h"
#include "desktop/windows/window_look.h"
#include "desktop/windows/window_state_file.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/shell_session.h"
#include "tests/smoke/window_manager.h"

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkShell;
using quillory::smoke::expect;

using quillory::smoke::eventually;

namespace {

// The page calls nothing in the back end, so this session sets no wrap_invoke; the check reads the
// window through the shell alone.
constexpr const char* kPage =
    R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>check</title></head><body>page</body></html>)HTML";

// One round on the driver thread. It ends by waiting for the window to be back at its normal size,
// because the next round's first wait needs both state flags off.
void check_saved_place(GtkShell& shell, Backend& backend, const fs::path& state_file, bool full_screen) {
  const std::string what = full_screen ? "full screen" : "maximized";
  expect(shell.set_inner_size("main", 900, 640).has_value(), "the main window takes a size of its own");
  // The size is only requested above, so the check polls until the window reports it.
  expect(eventually([&] {
           auto p = shell.place("main");
           return p && p->width == 900 && p->height == 640 && !p->maximized && !p->fullscreen;
         }),
         "the window shows at 900 x 640");
  // Read before the state changes: this is the reference the saved place is compared with.
  const auto normal = shell.place("main");
  const auto zoomed = full_screen ? shell.set_fullscreen("main", true) : shell.maximize("main");
  expect(zoomed.has_value(), "the window is asked to go " + what);
  // The flag alone is not enough: a window still 900 wide fails this wait. Saving before it has
  // grown would let the size comparison below hold without proving anything.
  expect(eventually([&] {
           auto p = shell.place("main");
           auto f = shell.frame("main");
           return p && f && (full_screen ? p->fullscreen : p->maximized) && f->window.width > 900;
         }),
         "the window manager makes it " + what);
  // The file is read back straight after, so the check relies on the save having written it by the
  // time the call returns.
  main_window_save_state(*backend.handle());
  const auto saved = window_state_read(state_file, "main");
  expect(saved.has_value(), "its place is saved");
  // Both optionals are dereferenced from here on.
  if (!saved || !normal) return;
  expect(saved->width == normal->width && saved->height == normal->height,
         what + ": the size saved is its own, " + std::to_string(saved->width) + " x " +
             std::to_string(saved->height));
  expect(saved->x == normal->x && saved->y == normal->y, what + ": the position saved is its own");
  expect(full_screen ? saved->fullscreen : saved->maximized, what + ": the state is saved beside it");
  (void)(full_screen ? shell.set_fullscreen("main", false) : shell.unmaximize("main"));
  expect(eventually([&] {
           auto p = shell.place("main");
           return p && !p->maximized && !p->fullscreen && p->width == 900;
         }),
         "back from " + what + " at its own size");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window-place-check WINDOW-MANAGER [ARG...]\n");
    return 2;
  }
  // Declared before the session, so its destructor ends the window manager only after the loop has
  // finished. The list from argv + 1 is already null-terminated, as execvp needs.
  smoke::WindowManager manager(argv + 1);
  smoke::ShellSession session;
  session.app_id = "com.tallowmere.quillory.windowplacecheck";
  session.page = kPage;
  // The process id keeps runs at the same time in separate folders.
  session.dir = fs::temp_directory_path() / ("quillory-window-place-check-" + std::to_string(::getpid()));
  const fs::path state_file = session.dir / "state" / ".window-state.json";
  session.ready = [state_file](GtkShell& shell, Backend& backend) {
    smoke::register_windows(shell, backend, state_file);
  };
  // Capturing by reference holds because state_file lives in main, and run_shell_session joins the
  // driver before it returns.
  session.drive = [&](GtkShell& shell, Backend& backend) {
    expect(eventually(smoke::window_manager_running), "a window manager runs");
    // The window is shown only if creating it succeeded.
    expect(shell.create(main_window_look(std::nullopt, false)).has_value() && shell.show("main").has_value(),
           "the main window opens");
    check_saved_place(shell, backend, state_file, false);
    check_saved_place(shell, backend, state_file, true);
    shell.exit(0);
  };
  session.timed_out = [] { expect(false, "the check did not finish within 120 seconds"); };
  // An argument count of 1 leaves the window manager's command line out of what the shell is given
  // to parse.
  const int code = smoke::run_shell_session(1, argv, std::move(session));
  expect(code == 0, "the loop ends with code 0");
  std::printf("window place check: %s\n", smoke::failures == 0 ? "all checks held" : "FAILED");
  return smoke::failures == 0 ? 0 : 1;
}
