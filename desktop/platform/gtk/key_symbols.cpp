/*
 * Turns key names and modifier bits into the numbers X uses. Letters, digits, numpad digits and
 * function keys are computed as an offset from the first keysym of their run, and the other names
 * are searched for in a table. Matching is exact and case-sensitive.
 */
#include "desktop/platform/gtk/key_symbols.h"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <utility>

#include "desktop/platform/hotkeys.h"

namespace quillory::platform::gtk {

namespace {

// MEDIAPLAY and MEDIAPLAYPAUSE share one keysym, so a keysym cannot always be turned back into a
// single name.
constexpr std::pair<std::string_view, unsigned long> kNamed[] = {
    {"BACKQUOTE", XK_grave},
    {"BACKSLASH", XK_backslash},
    {"BRACKETLEFT", XK_bracketleft},
    {"BRACKETRIGHT", XK_bracketright},
    {"COMMA", XK_comma},
    {"EQUAL", XK_equal},
    {"MINUS", XK_minus},
    {"PERIOD", XK_period},
    {"QUOTE", XK_apostrophe},
    {"SEMICOLON", XK_semicolon},
    {"SLASH", XK_slash},
    {"BACKSPACE", XK_BackSpace},
    {"CAPSLOCK", XK_Caps_Lock},
    {"ENTER", XK_Return},
    {"SPACE", XK_space},
    {"TAB", XK_Tab},
    {"ESCAPE", XK_Escape},
    {"DELETE", XK_Delete},
    {"INSERT", XK_Insert},
    {"HOME", XK_Home},
    {"END", XK_End},
    {"PAGEUP", XK_Page_Up},
    {"PAGEDOWN", XK_Page_Down},
    {"UP", XK_Up},
    {"DOWN", XK_Down},
    {"LEFT", XK_Left},
    {"RIGHT", XK_Right},
    {"PRINTSCREEN", XK_Print},
    {"SCROLLLOCK", XK_Scroll_Lock},
    {"PAUSE", XK_Pause},
    {"NUMLOCK", XK_Num_Lock},
    {"NUMPADADD", XK_KP_Add},
    {"NUMPADDECIMAL", XK_KP_Decimal},
    {"NUMPADDIVIDE", XK_KP_Divide},
    {"NUMPADENTER", XK_KP_Enter},
    {"NUMPADEQUAL", XK_KP_Equal},
    {"NUMPADMULTIPLY", XK_KP_Multiply},
    {"NUMPADSUBTRACT", XK_KP_Subtract},
    {"VOLUMEUP", XF86XK_AudioRaiseVolume},
    {"VOLUMEDOWN", XF86XK_AudioLowerVolume},
    {"VOLUMEMUTE", XF86XK_AudioMute},
    {"MEDIAPLAY", XF86XK_AudioPlay},
    {"MEDIAPAUSE", XF86XK_AudioPause},
    {"MEDIAPLAYPAUSE", XF86XK_AudioPlay},
    {"MEDIASTOP", XF86XK_AudioStop},
    {"MEDIATRACKNEXT", XF86XK_AudioNext},
    {"MEDIATRACKPREVIOUS", XF86XK_AudioPrev},
};

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

unsigned long key_symbol(std::string_view key) {
  // The result is the lowercase keysym: "C" gives XK_a + 2.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + static_cast<unsigned long>(key[0] - 'A');
  if (key.size() == 1 && digit(key[0])) return XK_0 + static_cast<unsigned long>(key[0] - '0');
  // The length test comes first so that key[6] exists; "NUMPADADD" has nine characters and goes on
  // to the table.
  if (key.size() == 7 && key.starts_with("NUMPAD") && digit(key[6])) {
    return XK_KP_0 + static_cast<unsigned long>(key[6] - '0');
  }
  if ((key.size() == 2 || key.size() == 3) && key[0] == 'F' && digit(key[1])) {
    int n = key[1] - '0';
    if (key.size() == 3) {
      if (!digit(key[2])) return 0;
      n = n * 10 + (key[2] - '0');
    }
    // "F12" arrives here as 1 * 10 + 2 = 12 and gives XK_F1 + 11; "F0" and "F25" are refused.
    if (n < 1 || n > 24) return 0;
    return XK_F1 + static_cast<unsigned long>(n - 1);
  }
  for (const auto& [name, sym] : kNamed) {
    if (name == key) return sym;
  }
  return 0;
}

unsigned int x_modifier_mask(std::uint8_t modifiers) {
  // Bits other than these four are ignored, and the mask never includes Caps Lock or Num Lock
  // state.
  unsigned int mask = 0;
  if ((modifiers & kModAlt) != 0) mask |= Mod1Mask;
  if ((modifiers & kModCtrl) != 0) mask |= ControlMask;
  if ((modifiers & kModShift) != 0) mask |= ShiftMask;
  if ((modifiers & kModSuper) != 0) mask |= Mod4Mask;
  return mask;
}

}  // namespace quillory::platform::gtk
