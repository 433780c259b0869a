// Chord texts: the settings' form of a global shortcut ("Ctrl+Shift+P").
//
//   auto chord = chord_from_text(" shift+ctrl+p ");   // {Ctrl|Shift, "P"}
//   chord_from_text("Win+P");                         // none: WIN is no modifier
//
// The text is trimmed and split at every "+"; each token is trimmed and
// matched without regard to ASCII case. Modifiers come first, exactly one key
// last; an empty token, a bare key, a key before the end or a text without a
// key is refused, and so is a chord whose modifiers hold none of Alt, Ctrl
// and Super. Key aliases give one key name (ESC and ESCAPE give "ESCAPE",
// KEYA gives "A", "," gives "COMMA"), so equal chords compare equal.
// Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "desktop/platform/hotkeys.h"

namespace quillory::desktop {

[[nodiscard]] std::optional<platform::KeyChord> chord_from_text(std::string_view text);

}  // namespace quillory::desktop
