/*
 * Compares both mappings with the X headers' own constants, including names that must give 0.
 */
#include "desktop/platform/gtk/key_symbols.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/platform/hotkeys.h"

// Last: X.h's macros (None, Status) would clash with the test framework's names.
#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace quillory::platform::gtk {
namespace {

TEST(KeySymbols, EveryKeyNameHasItsKeysym) {
  // Takes both ends of each computed range, where an offset wrong by one would show, then samples
  // the named table.
  const struct {
    std::string key;
    unsigned long sym;
  } cases[] = {
      {"A", XK_a},           {"Z", XK_z},           {"0", XK_0},         {"9", XK_9},
      {"F1", XK_F1},         {"F12", XK_F12},       {"F24", XK_F24},     {"NUMPAD0", XK_KP_0},
      {"NUMPAD9", XK_KP_9},  {"COMMA", XK_comma},   {"QUOTE", XK_apostrophe}, {"ESCAPE", XK_Escape},
      {"ENTER", XK_Return},  {"PAGEDOWN", XK_Page_Down}, {"NUMPADENTER", XK_KP_Enter},
      {"VOLUMEUP", XF86XK_AudioRaiseVolume},     {"MEDIATRACKPREVIOUS", XF86XK_AudioPrev},
  };
  for (const auto& c : cases) EXPECT_EQ(key_symbol(c.key), c.sym) << c.key;
  // F0 and F25 lie just outside the range, F1X fails on its third character, and NUMPAD is too
  // short to carry a digit.
  for (const char* none : {"", "F0", "F25", "F1X", "a", "NUMPAD", "WIN", "PLUS"}) EXPECT_EQ(key_symbol(none), 0u) << none;
}

TEST(KeySymbols, ModifiersMapToTheirMasks) {
  // The X masks are signed int macros, so the cast avoids a signed-unsigned comparison.
  EXPECT_EQ(x_modifier_mask(kModCtrl | kModShift), static_cast<unsigned int>(ControlMask | ShiftMask));
  EXPECT_EQ(x_modifier_mask(kModAlt | kModSuper), static_cast<unsigned int>(Mod1Mask | Mod4Mask));
  EXPECT_EQ(x_modifier_mask(0), 0u);
}

}  // namespace
}  // namespace quillory::platform::gtk
