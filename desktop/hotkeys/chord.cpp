/*
 * Turns the text of a shortcut into a modifier mask and one key name. chord_from_text cuts the
 * text into trimmed, upper-cased tokens, reads all but the last with modifier and the last with
 * key_name, and gives none as soon as one does not fit. Both helpers compare exact upper-case
 * text, so they depend on upper having run first. No state is kept between calls; the tables are
 * constants.
 */
#include "desktop/hotkeys/chord.h"

#include <string>
#include <utility>
#include <vector>

#include "core/text/unicode.h"

namespace quillory::desktop {

namespace {

using platform::kModAlt;
using platform::kModCtrl;
using platform::kModShift;
using platform::kModSuper;

// Changes ASCII letters only. The bytes of a UTF-8 letter such as é pass through as they are and
// so match no name in the tables.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Several spellings share one bit. The "or" names, such as COMMANDORCONTROL, give Ctrl without a
// platform check, while CMD and COMMAND alone give Super.
std::optional<std::uint8_t> modifier(std::string_view token) {
  static constexpr std::pair<std::string_view, std::uint8_t> kNames[] = {
      {"ALT", kModAlt},
      {"OPTION", kModAlt},
      {"CTRL", kModCtrl},
      {"CONTROL", kModCtrl},
      {"SHIFT", kModShift},
      {"SUPER", kModSuper},
      {"CMD", kModSuper},
      {"COMMAND", kModSuper},
      {"COMMANDORCONTROL", kModCtrl},
      {"COMMANDORCTRL", kModCtrl},
      {"CMDORCTRL", kModCtrl},
      {"CMDORCONTROL", kModCtrl},
  };
  for (const auto& [name, bit] : kNames) {
    if (name == token) return bit;
  }
  return std::nullopt;
}

// Alias to key name, for every name that is not its own key name.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"`", "BACKQUOTE"},       {"\\", "BACKSLASH"},      {"[", "BRACKETLEFT"},
    {"]", "BRACKETRIGHT"},    {",", "COMMA"},           {"=", "EQUAL"},
    {"-", "MINUS"},           {".", "PERIOD"},          {"'", "QUOTE"},
    {";", "SEMICOLON"},       {"/", "SLASH"},           {"ESC", "ESCAPE"},
    {"ARROWUP", "UP"},        {"ARROWDOWN", "DOWN"},    {"ARROWLEFT", "LEFT"},
    {"ARROWRIGHT", "RIGHT"},  {"PAUSEBREAK", "PAUSE"},  {"NUMADD", "NUMPADADD"},
    {"NUMPLUS", "NUMPADADD"}, {"NUMPADPLUS", "NUMPADADD"}, {"NUMDECIMAL", "NUMPADDECIMAL"},
    {"NUMDIVIDE", "NUMPADDIVIDE"}, {"NUMENTER", "NUMPADENTER"}, {"NUMEQUAL", "NUMPADEQUAL"},
    {"NUMMULTIPLY", "NUMPADMULTIPLY"}, {"NUMSUBTRACT", "NUMPADSUBTRACT"},
    {"AUDIOVOLUMEUP", "VOLUMEUP"}, {"AUDIOVOLUMEDOWN", "VOLUMEDOWN"}, {"AUDIOVOLUMEMUTE", "VOLUMEMUTE"},
    {"NUM0", "NUMPAD0"},      {"NUM1", "NUMPAD1"},      {"NUM2", "NUMPAD2"},
    {"NUM3", "NUMPAD3"},      {"NUM4", "NUMPAD4"},      {"NUM5", "NUMPAD5"},
    {"NUM6", "NUMPAD6"},      {"NUM7", "NUMPAD7"},      {"NUM8", "NUMPAD8"},
    {"NUM9", "NUMPAD9"},
};

// Key names that stand for themselves.
constexpr std::string_view kNamedKeys[] = {
    "BACKQUOTE", "BACKSLASH", "BRACKETLEFT", "BRACKETRIGHT", "COMMA",         "EQUAL",
    "MINUS",     "PERIOD",    "QUOTE",       "SEMICOLON",    "SLASH",         "BACKSPACE",
    "CAPSLOCK",  "ENTER",     "SPACE",       "TAB",          "ESCAPE",        "DELETE",
    "INSERT",    "HOME",      "END",         "PAGEUP",       "PAGEDOWN",      "UP",
    "DOWN",      "LEFT",      "RIGHT",       "PRINTSCREEN",  "SCROLLLOCK",    "PAUSE",
    "NUMLOCK",   "VOLUMEUP",  "VOLUMEDOWN",  "VOLUMEMUTE",   "MEDIAPLAYPAUSE", "MEDIASTOP",
    "MEDIATRACKNEXT", "MEDIATRACKPREVIOUS"};

constexpr std::string_view kMoreKeys[] = {"NUMPADADD",      "NUMPADDECIMAL", "NUMPADDIVIDE",
                                                      "NUMPADENTER",    "NUMPADEQUAL",   "NUMPADMULTIPLY",
                                                      "NUMPADSUBTRACT", "MEDIAPLAY",     "MEDIAPAUSE"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "F1" to "F24".
bool function_key(std::string_view t) {
  // The length test comes first so that t[0] and t[1] exist. "F2" passes by its length, "F24"
  // gives 2 * 10 + 4 = 24, and "F25" is out of range.
  if (t.size() < 2 || t.size() > 3 || t[0] != 'F' || !is_digit(t[1]) || t[1] == '0') return false;
  if (t.size() == 2) return true;
  if (!is_digit(t[2])) return false;
  const int n = (t[1] - '0') * 10 + (t[2] - '0');
  return n >= 10 && n <= 24;
}

// Tries the patterns first, then the aliases, then the names that stand for themselves. KEYQ gives
// "Q" and DIGIT7 gives "7", but NUMPAD7 stays whole, which keeps the keypad key apart from the
// main row. An empty token falls through to none.
std::optional<std::string> key_name(std::string_view t) {
  if (t.size() == 1 && ((t[0] >= 'A' && t[0] <= 'Z') || is_digit(t[0]))) return std::string(t);
  if (t.size() == 4 && t.starts_with("KEY") && t[3] >= 'A' && t[3] <= 'Z') return std::string(t.substr(3));
  if (t.size() == 6 && t.starts_with("DIGIT") && is_digit(t[5])) return std::string(t.substr(5));
  if (t.size() == 7 && t.starts_with("NUMPAD") && is_digit(t[6])) return std::string(t);
  if (function_key(t)) return std::string(t);
  for (const auto& [alias, name] : kAliases) {
    // The result is not looked up again, so an alias must point at the final key name and not at
    // another alias.
    if (alias == t) return std::string(name);
  }
  for (auto name : kNamedKeys) {
    if (name == t) return std::string(name);
  }
  for (auto name : kMoreKeys) {
    if (name == t) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<platform::KeyChord> chord_from_text(std::string_view text) {
  text = text_trim_white_space(text);
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    const auto plus = text.find('+', start);
    // Without a further "+" the count is npos and substr takes the rest. A "+" at the end leaves
    // start equal to the size, which substr allows, so "Ctrl+" gives the tokens "CTRL" and "".
    const auto token = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    tokens.push_back(upper(text_trim_white_space(token)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (tokens.size() < 2) return std::nullopt;  // a bare key has no modifier
  platform::KeyChord chord;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    auto bit = modifier(tokens[i]);
    if (!bit) return std::nullopt;  // empty, a key before the end, or no such name
    // Combining with OR makes order and repeats irrelevant: "Ctrl+Ctrl+Space" equals "Ctrl+Space".
    chord.modifiers |= *bit;
  }
  auto key = key_name(tokens.back());
  if (!key) return std::nullopt;
  chord.key = std::move(*key);
  // "Shift+P" passes all the steps above, but it is also how a capital P is typed, so one of the
  // other three bits must be set.
  if ((chord.modifiers & (kModAlt | kModCtrl | kModSuper)) == 0) return std::nullopt;
  return chord;
}

}  // namespace quillory::desktop
