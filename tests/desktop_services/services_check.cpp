// The tray and the global shortcuts on a real desktop: the GTK shell with its
// AppIndicator tray and X11 key grabs, the real back end over a store in a
// temporary folder, a StatusNotifierWatcher and a notification server of the
// test's own (session_services.h), and key presses made with XTest. A driver
// thread checks:
//   the pop chord opens the Pop window, and 100 more presses leave one;
//   the paste chord starts paste to pop with Caps Lock and Num Lock on, and
//   its outcome reaches the notification server;
//   a chord another X client holds is refused (hotkey_conflict, the old chord
//   still works), a refused second chord rolls the first one back, invalid
//   and duplicate chords are refused, and a taken chord shows in the status;
//   the autostart entry is written in a temporary XDG_CONFIG_HOME;
//   the tray registers with the watcher, its menu reads as built with "Lock
//   the Vault" following the Vault, and choosing items over dbusmenu locks
//   the Vault, pastes and quits with code 0.
// Run under Xvfb (-noreset) without a window manager, in a private D-Bus session.
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/time/time.h"
#include "desktop/app/vault_slot.h"
#include "desktop/backend/backend.h"
#include "desktop/hotkeys/hotkeys.h"
#include "desktop/launch/desktop_states.h"
#include "desktop/logging/log.h"
#include "desktop/login_item/general_settings_apply.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/gtk_tray.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/x11_shortcuts.h"
#include "desktop/pop/pop_state.h"
#include "desktop/pop/window_events.h"
#include "desktop/tray/tray.h"
#include "tests/desktop_services/session_services.h"

// Last: Xlib's macros (Status, None, Bool) would clash with the program's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkShell;
namespace session = quillory::check;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>check</title></head>
<body><script>
const shell = window.__QUILLORY_SHELL__;
if (location.search.includes('w=pop')) {
  shell.listen('pop-opened', () => shell.invoke('pop_opened'));
  shell.invoke('pop_opened');
}
</script></body></html>)HTML";

struct Check {
  std::atomic<int> failures{0};
  std::atomic<int> pastes{0};

  void expect(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
  }
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A second X client: presses keys with XTest and holds grabs of its own.
// Its grabs go over a connection of their own whose errors come back to the
// request: Xlib's error handler is one for the whole process, and GDK swaps
// its own in and out while the program's loop runs, so a refusal sent there
// could be missed.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)), grabs_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(grabs_)).data->root;
  }
  ~OtherClient() {
    xcb_disconnect(grabs_);
    XCloseDisplay(display_);
  }

  void press(std::initializer_list<KeySym> keys) {
    for (KeySym k : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, k), True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, CurrentTime);
    }
    XSync(display_, False);
  }
  // True when the grab held (no BadAccess).
  bool grab(KeySym key, unsigned int mods) {
    const auto cookie = xcb_grab_key_checked(grabs_, 0, root_, static_cast<std::uint16_t>(mods),
                                             XKeysymToKeycode(display_, key), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(grabs_, cookie);
    const bool refused = error != nullptr;
    std::free(error);
    return !refused;
  }
  void ungrab(KeySym key, unsigned int mods) {
    xcb_generic_error_t* error =
        xcb_request_check(grabs_, xcb_ungrab_key_checked(grabs_, XKeysymToKeycode(display_, key), root_,
                                                         static_cast<std::uint16_t>(mods)));
    std::free(error);
  }

 private:
  Display* display_;
  xcb_connection_t* grabs_;
  xcb_window_t root_ = 0;
};

// The X11 shortcuts with a count of the presses handed to the program, so
// a check can wait until every press it made has come through.
class CountedShortcuts final : public platform::GlobalShortcuts {
 public:
  explicit CountedShortcuts(std::shared_ptr<platform::GlobalShortcuts> inner) : inner_(std::move(inner)) {}
  void set_handler(Pressed handler) override {
    inner_->set_handler([this, handler = std::move(handler)](int action) {
      if (handler) handler(action);
      ++pressed;
    });
  }
  std::expected<void, std::string> grab(const platform::KeyChord& chord, int action) override {
    return inner_->grab(chord, action);
  }
  std::expected<void, std::string> release(const platform::KeyChord& chord) override { return inner_->release(chord); }

  std::atomic<int> pressed{0};

 private:
  std::shared_ptr<platform::GlobalShortcuts> inner_;
};

int pop_windows() {
  auto answer = platform::gtk::on_loop<int>([]() -> platform::ShellResult<int> {
    int n = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next) {
      n += g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Pop a note") == 0 ? 1 : 0;
    }
    g_list_free(all);
    return n;
  });
  return answer ? *answer : -1;
}

GeneralSettingsPatch chords(std::optional<std::string> pop, std::optional<std::string> paste) {
  GeneralSettingsPatch p;
  if (pop) p.pop_hotkey = Patch<std::string>::set(*pop);
  if (paste) p.paste_hotkey = Patch<std::string>::set(*paste);
  return p;
}

void hotkey_scenarios(GtkShell& shell, Backend& backend, const CountedShortcuts& keys, Check& check) {
  const auto& handle = backend.handle();
  auto app = handle->state<AppState>();
  auto hotkeys = handle->state<HotkeyState>();
  auto login = handle->state<LoginItemState>();
  OtherClient other;
  LogCapture log;
  const auto apply = [&](const GeneralSettingsPatch& p) {
    return general_settings_apply(*handle, *app, *login, *hotkeys, p);
  };
  const auto code = [](const Answer<GeneralSettingsSaved>& r) { return r ? std::string("ok") : r.error().code; };

  hotkeys_refresh(*hotkeys, *app);
  other.press({XK_Control_L, XK_Shift_L, XK_p});
  check.expect(eventually([&] { auto v = shell.is_visible("pop"); return v && *v; }),
               "the pop chord opens the Pop window");
  // The first show has counted once the window is shown; later shows add to it.
  const auto first_shown = [&] { return backend.handle()->state<PopState>()->generation.load() >= 1; };
  check.expect(eventually(first_shown), "the first show is counted");
  const std::uint64_t shown = backend.handle()->state<PopState>()->generation.load();
  const auto started = std::chrono::steady_clock::now();
  const int pressed = keys.pressed;
  for (int i = 0; i < 100; ++i) other.press({XK_Control_L, XK_Shift_L, XK_p});
  // The window is counted all the while the presses come in and are
  // handled, each one showing the window again (a step of the focus
  // generation) on the blocking pool, and once more after all of them.
  auto pop = backend.handle()->state<PopState>();
  int most = pop_windows();
  const auto handled = [&] {
    most = std::max(most, pop_windows());
    return keys.pressed >= pressed + 100 && pop->generation.load() >= shown + 100;
  };
  const bool through = eventually(handled);
  check.expect(through, "100 more presses of the pop chord come through (" + std::to_string(keys.pressed - pressed) +
                            " of 100)");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // The last counted show may still be finishing under the window lock:
  // taking the lock waits for it.
  { std::lock_guard done(pop->window_lock); }
  most = std::max(most, pop_windows());
  check.expect(most == 1 && shell.window_exists("pop"),
               "100 more presses of the pop chord leave one Pop window (" + std::to_string(ms.count()) +
                   " ms until all were handled)");

  check.expect(code(apply(chords(std::nullopt, "Alt+Q"))) == "ok", "the paste chord Alt+Q is saved");
  other.press({XK_Alt_L, XK_q});
  check.expect(eventually([&] { return check.pastes == 1; }), "the paste chord starts paste to pop");
  other.press({XK_Caps_Lock});
  other.press({XK_Num_Lock});
  other.press({XK_Alt_L, XK_q});
  check.expect(eventually([&] { return check.pastes == 2; }), "the paste chord works with Caps Lock and Num Lock on");
  other.press({XK_Caps_Lock});
  other.press({XK_Num_Lock});

  check.expect(other.grab(XK_m, Mod1Mask), "another client grabs Alt+M");
  check.expect(code(apply(chords(std::nullopt, "Alt+M"))) == "hotkey_conflict", "a chord another client holds is refused");
  check.expect(log.count("the desktop refused the paste to pop hotkey: BadAccess: another client holds the key combination") == 1,
               "the refusal is logged with the X error");
  other.press({XK_Alt_L, XK_q});
  check.expect(eventually([&] { return check.pastes == 3; }), "the old paste chord still works");

  check.expect(code(apply(chords("Alt+N", "Alt+M"))) == "hotkey_conflict", "a refused second chord fails the patch");
  check.expect(other.grab(XK_n, Mod1Mask), "the first chord of the refused patch was let go");
  other.ungrab(XK_n, Mod1Mask);
  check.expect(!other.grab(XK_p, ControlMask | ShiftMask), "the pop chord is still held");

  check.expect(code(apply(chords("Win+P", std::nullopt))) == "hotkey_invalid", "Win+P is refused as invalid");
  check.expect(code(apply(chords("Ctrl+", std::nullopt))) == "hotkey_invalid", "Ctrl+ is refused as invalid");
  check.expect(code(apply(chords(std::nullopt, "shift+ctrl+p"))) == "hotkey_duplicate",
               "the pop chord for paste is refused as duplicate");
  auto stored = app_read(*app, [](const Store& s) { return general_settings_get(s); });
  check.expect(stored && stored->pop_hotkey == "Ctrl+Shift+P" && stored->paste_hotkey == "Alt+Q",
               "refused patches saved nothing");

  // A chord held elsewhere when the settings are applied again shows as taken.
  (void)app_read(*app, [](const Store& s) { return general_settings_set(s, chords(std::nullopt, "Alt+M")); });
  hotkeys_refresh(*hotkeys, *app);
  auto status = hotkey_status_read(*hotkeys);
  check.expect(status.paste && status.paste->reason == HotkeyReason::taken && status.paste->chord == "Alt+M",
               "a chord held elsewhere shows as taken");
  other.ungrab(XK_m, Mod1Mask);

  GeneralSettingsPatch on;
  on.launch_at_login = true;
  auto saved = apply(on);
  const fs::path entry = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "com.tallowmere.quillory-debug.desktop";
  std::stringstream text;
  text << std::ifstream(entry).rdbuf();
  check.expect(saved && !saved->login_item_not_updated && text.str().find(" --minimized\n") != std::string::npos,
               "launch at login writes the autostart entry");
}

void tray_scenarios(Backend& backend, const session::SessionServices& services, Check& check) {
  const auto& handle = backend.handle();
  auto app = handle->state<AppState>();
  check.expect(eventually([&] { return services.item().has_value(); }), "the tray registers with the watcher");
  check.expect(handle->state<platform::Tray>()->host_present(), "the tray sees the watcher as its host");
  auto menu = services.menu();
  std::vector<std::string> labels;
  int lock_id = -1, paste_id = -1, quit_id = -1;
  bool lock_enabled = true;
  for (const auto& e : menu.value_or(std::vector<session::TrayEntryView>{})) {
    labels.push_back(e.separator ? "-" : e.label);
    if (e.label == "Lock the Vault") lock_id = e.id, lock_enabled = e.enabled;
    if (e.label == "Paste to pop") paste_id = e.id;
    if (e.label == "Quit") quit_id = e.id;
  }
  check.expect(labels == std::vector<std::string>{"Pop a note", "Paste to pop", "-", "Open Quillory", "Lock the Vault",
                                                  "-", "Quit"},
               "the tray menu reads as built");
  check.expect(!lock_enabled, "Lock the Vault starts disabled");
  const auto lock_state = [&] {
    for (const auto& e : services.menu().value_or(std::vector<session::TrayEntryView>{})) {
      if (e.id == lock_id) return e.enabled;
    }
    return false;
  };
  auto session = vault_session_new(SecretBytes(32), std::nullopt, time_now_ms(), 15);
  (void)emit_vault_unlocked(*app, session, 15, vault_lock_count(*app));
  check.expect(eventually(lock_state), "an unlock enables Lock the Vault");
  check.expect(services.click(lock_id), "Lock the Vault can be chosen");
  check.expect(eventually([&] { return !lock_state(); }), "choosing it locks the Vault and disables the item");
  {
    std::lock_guard lock(app->vault_mutex);
    check.expect(app->vault.session == nullptr, "no Vault session is left");
  }
  const int before = check.pastes;
  check.expect(services.click(paste_id), "Paste to pop can be chosen");
  check.expect(eventually([&] { return check.pastes == before + 1; }), "the tray's paste starts paste to pop");
  check.expect(eventually([&] {
                 auto n = services.notifications();
                 return !n.empty() && n.back() == "Pasted for the check";
               }),
               "the outcome reaches the notification server");
  check.expect(services.click(quit_id), "Quit can be chosen");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::temp_directory_path() / ("quillory-services-check-" + std::to_string(::getpid()));
  fs::create_directories(dir / "config");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("QUILLORY_DATA_DIR", dir.c_str(), 1);
  Check check;
  session::SessionServices services;
  check.expect(eventually([&] { return services.ready(); }, std::chrono::seconds(5)),
               "the test's watcher and notification server own their names");
  Backend backend;
  const std::string page(kPage);

  platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.servicescheck";
  config.pages = [&](std::string_view) {
    return std::optional<platform::PageFile>(platform::PageFile{{page.begin(), page.end()}, "text/html", ""});
  };
  config.invoke = backend.invoke_handler();
  std::thread driver;
  GtkShell* shell_ptr = nullptr;
  std::shared_ptr<CountedShortcuts> keys;
  config.on_ready = [&](GtkShell& shell, std::vector<std::string>) {
    std::weak_ptr<AppHandle> weak = backend.handle();
    backend.start(dir / "Quillory" / "quillory.db", std::shared_ptr<platform::EventTarget>(&shell, [](auto*) {}), [weak] {
      if (auto h = weak.lock()) tray_refresh_lock_item(h);
    });
    const auto& handle = backend.handle();
    handle->manage(std::shared_ptr<platform::WindowShell>(&shell, [](auto*) {}));
    keys = std::make_shared<CountedShortcuts>(platform::gtk::x11_shortcuts_new());
    hotkeys_manage(handle, keys);
    handle->manage(std::make_shared<LoginItemState>(login_item_new(true, running_executable()), true, autostart_folder()));
    desktop_states_register(*handle, dir / "state" / ".window-state.json");
    shell.set_window_events([weak](std::string_view label, platform::WindowEventKind kind) {
      auto h = weak.lock();
      return h ? window_event_dispatch(h, label, kind) : false;
    });
    handle->manage<platform::Tray>(platform::gtk::gtk_tray_new("com.tallowmere.quillory.servicescheck"));
    handle->manage(std::make_shared<PasteToPopWork>(PasteToPopWork{[&check](AppHandle&, AppState&) {
      ++check.pastes;
      return std::optional<std::string>("Pasted for the check");
    }}));
    auto built = tray_build(handle);
    check.expect(built.has_value(), "the tray is built");
    driver = std::thread([&] {
      hotkey_scenarios(*shell_ptr, backend, *keys, check);
      tray_scenarios(backend, services, check);
    });
    g_timeout_add_seconds(90, [](gpointer data) {
      static_cast<Check*>(data)->expect(false, "the scenarios did not finish within 90 seconds");
      std::_Exit(1);
      return G_SOURCE_REMOVE;
    }, &check);
  };
  config.on_exit = [&] {
    backend.shutdown();
    backend.handle()->forget<HotkeyState>();
    backend.handle()->forget<platform::Tray>();
  };
  GtkShell shell(std::move(config));
  shell_ptr = &shell;
  const int code = shell.run(argc, argv);
  if (driver.joinable()) driver.join();
  check.expect(code == 0, "the tray's Quit ends the loop with code 0");
  fs::remove_all(dir);
  std::printf("services check: %s\n", check.failures == 0 ? "all checks held" : "FAILED");
  return check.failures == 0 ? 0 : 1;
}
