/*
 * Turns a key chord into a keycode and a modifier mask, grabs that pair on the root window and
 * keeps a record of it, which the event filter later matches against each key press. The list of
 * grabs has no lock: grab and release reach it through on_loop, and the filter runs on the loop.
 * Only the handler has a mutex, as it can be set from elsewhere. A record is added after its grab
 * succeeded, so whatever the list holds can be ungrabbed.
 */
#include "desktop/platform/gtk/x11_shortcuts.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "desktop/platform/gtk/key_symbols.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/user_time.h"

namespace quillory::platform::gtk {

namespace {

// The lock keys a grab must ignore: none, Caps Lock, Num Lock (Mod2), both.
constexpr std::array<unsigned int, 4> kLockMasks{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The modifiers that tell chords apart. Masking a press with these drops the lock bits, so a state
// of ControlMask | Mod2Mask compares as ControlMask.
constexpr unsigned int kChordMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

struct Grabbed {
  KeyChord chord;
  int action = 0;
  // Kept from the moment of the grab, so that the ungrab names the same keycode even if the
  // keyboard map has changed since.
  KeyCode code = 0;
  unsigned int mods = 0;
};

class X11Shortcuts final : public GlobalShortcuts {
 public:
  // Holds its own reference on the display, as the destructor still needs it for the ungrabs. The
  // null window makes the filter see the events of all windows, the root's included. Its data is
  // this raw pointer, so the destructor must remove it with the same pair of arguments.
  X11Shortcuts(GdkDisplay* display) : display_(GDK_X11_DISPLAY(g_object_ref(display))) {
    gdk_window_add_filter(nullptr, &X11Shortcuts::filter, this);
  }
  ~X11Shortcuts() override {
    gdk_window_remove_filter(nullptr, &X11Shortcuts::filter, this);
    for (const auto& g : grabbed_) ungrab(g);
    g_object_unref(display_);
  }

  void set_handler(Pressed handler) override {
    std::lock_guard lock(handler_mutex_);
    handler_ = std::move(handler);
  }

  std::expected<void, std::string> grab(const KeyChord& chord, int action) override {
    return status(on_loop<bool>([this, chord, action]() -> ShellResult<bool> { return grab_on_loop(chord, action); }));
  }

  std::expected<void, std::string> release(const KeyChord& chord) override {
    return status(on_loop<bool>([this, chord]() -> ShellResult<bool> {
      auto it = std::ranges::find_if(grabbed_, [&](const Grabbed& g) { return g.chord == chord; });
      if (it == grabbed_.end()) return std::unexpected(std::string("the key combination is not grabbed"));
      ungrab(*it);
      grabbed_.erase(it);
      return true;
    }));
  }

 private:
  static std::expected<void, std::string> status(const ShellResult<bool>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
  }

  Display* xdisplay() const { return gdk_x11_display_get_xdisplay(GDK_DISPLAY(display_)); }

  ShellResult<bool> grab_on_loop(const KeyChord& chord, int action) {
    if (std::ranges::any_of(grabbed_, [&](const Grabbed& g) { return g.chord == chord; })) {
      return std::unexpected(std::string("the key combination is already grabbed by Quillory"));
    }
    const unsigned long sym = key_symbol(chord.key);
    // XKeysymToKeycode answers 0 for a symbol no key carries, so 0 stands for both an unknown name
    // and an absent key.
    const KeyCode code = sym == 0 ? 0 : XKeysymToKeycode(xdisplay(), sym);
    if (code == 0) return std::unexpected("the key " + chord.key + " is not on this keyboard");
    Grabbed g{chord, action, code, x_modifier_mask(chord.modifiers)};
    const Window root = DefaultRootWindow(xdisplay());
    gdk_x11_display_error_trap_push(GDK_DISPLAY(display_));
    for (unsigned int lock : kLockMasks) XGrabKey(xdisplay(), code, g.mods | lock, root, False, GrabModeAsync, GrabModeAsync);
    // XGrabKey gets no reply and its error arrives later; the sync waits for the server, so the
    // error falls inside the trap.
    XSync(xdisplay(), False);
    const int error = gdk_x11_display_error_trap_pop(GDK_DISPLAY(display_));
    if (error != 0) {
      // Let go of whichever of the four grabs did succeed.
      ungrab(g);
      return std::unexpected(std::string(error == BadAccess ? "BadAccess: another client holds the key combination"
                                                            : "the X server refused the grab"));
    }
    grabbed_.push_back(g);
    return true;
  }

  void ungrab(const Grabbed& g) {
    const Window root = DefaultRootWindow(xdisplay());
    gdk_x11_display_error_trap_push(GDK_DISPLAY(display_));
    for (unsigned int lock : kLockMasks) XUngrabKey(xdisplay(), g.code, g.mods | lock, root);
    XSync(xdisplay(), False);
    gdk_x11_display_error_trap_pop_ignored(GDK_DISPLAY(display_));
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Shortcuts*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    const unsigned int mods = key.state & kChordMasks;
    for (const auto& g : self->grabbed_) {
      if (g.code != key.keycode || g.mods != mods) continue;
      // The press is the user asking for the program: the window it opens
      // is presented with its time.
      user_time_note(static_cast<std::uint32_t>(key.time));
      // Copied under the lock and called after it, so a handler that calls set_handler does not
      // deadlock.
      Pressed handler;
      {
        std::lock_guard lock(self->handler_mutex_);
        handler = self->handler_;
      }
      if (handler) handler(g.action);
      // The press is used up here; GTK does not process it further.
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkX11Display* display_;
  std::vector<Grabbed> grabbed_;  // the loop only
  std::mutex handler_mutex_;
  Pressed handler_;
};

}  // namespace

std::shared_ptr<GlobalShortcuts> x11_shortcuts_new() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::make_shared<X11Shortcuts>(display);
}

}  // namespace quillory::platform::gtk
