// The X keysym of a chord's key name ("P", "F5", "NUMPAD0", "VOLUMEUP"), and
// the X modifier mask of a chord's modifiers (Super is Mod4). 0 for a name
// with no keysym. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillory::platform::gtk {

[[nodiscard]] unsigned long key_symbol(std::string_view key);
[[nodiscard]] unsigned int x_modifier_mask(std::uint8_t modifiers);

}  // namespace quillory::platform::gtk
