/*
 * Checks chord_from_text with two tables: texts with the chord each must give, and texts that must
 * give none. A failing case prints its text, which identifies the row.
 */
#include "desktop/hotkeys/chord.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::desktop {
namespace {

using platform::kModAlt;
using platform::kModCtrl;
using platform::kModShift;
using platform::kModSuper;
using platform::KeyChord;

// Pairs such as Esc and Escape, or "," and Comma, expect the same key name, so that both spellings
// give equal chords.
TEST(ChordText, ReadsModifiersKeysAndAliases) {
  const struct {
    std::string text;
    KeyChord chord;
  } cases[] = {
      {"Ctrl+Shift+P", {kModCtrl | kModShift, "P"}},
      {" shift + ctrl + p ", {kModCtrl | kModShift, "P"}},
      {"Alt+P", {kModAlt, "P"}},
      {"Super+P", {kModSuper, "P"}},
      {"CommandOrControl+P", {kModCtrl, "P"}},
      {"cmd+option+KeyQ", {kModSuper | kModAlt, "Q"}},
      {"Control+Digit7", {kModCtrl, "7"}},
      {"Ctrl+7", {kModCtrl, "7"}},
      {"Ctrl+F24", {kModCtrl, "F24"}},
      {"Ctrl+Esc", {kModCtrl, "ESCAPE"}},
      {"Ctrl+Escape", {kModCtrl, "ESCAPE"}},
      {"Ctrl+,", {kModCtrl, "COMMA"}},
      {"Ctrl+Comma", {kModCtrl, "COMMA"}},
      {"Ctrl+/", {kModCtrl, "SLASH"}},
      {"Alt+ArrowUp", {kModAlt, "UP"}},
      {"Alt+Num5", {kModAlt, "NUMPAD5"}},
      {"Alt+NumPlus", {kModAlt, "NUMPADADD"}},
      {"Ctrl+AudioVolumeMute", {kModCtrl, "VOLUMEMUTE"}},
      {"Ctrl+Ctrl+Space", {kModCtrl, "SPACE"}},
  };
  for (const auto& c : cases) {
    auto chord = chord_from_text(c.text);
    // An ASSERT, because the next line dereferences the chord.
    ASSERT_TRUE(chord) << c.text;
    EXPECT_EQ(*chord, c.chord) << c.text;
  }
}

// "Ctrl++P" holds an empty token, "Ctrl+P+Alt" has its key before the end, "Ctrl+Plus" names a key
// that no table has, and the 65 x's form a single token without a modifier.
TEST(ChordText, RefusesWhatGivesNoUsableChord) {
  const std::string refused[] = {
      "",        "P",           "Ctrl",        "Ctrl+",    "Ctrl++P",    "+P",         "Ctrl+ +P",
      "Win+P",   "Shift+P",     "Ctrl+P+Alt",  "Ctrl+P+Q", "Ctrl+F0",    "Ctrl+F25",   "Ctrl+KeyAB",
      "Ctrl+Ü",  "Strg+P",      "Ctrl+Shift",  "Ctrl+Plus", "Ctrl+Digit10", "Ctrl+\xC3\xA9",
      std::string(65, 'x'),
  };
  for (const auto& text : refused) EXPECT_FALSE(chord_from_text(text)) << text;
}

}  // namespace
}  // namespace quillory::desktop
