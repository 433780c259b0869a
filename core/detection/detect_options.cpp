/*
 * Maps a switch name to an index and an index to a KindSwitches member, so callers can loop over
 * the switches.
 */
#include "core/detection/detect_options.h"

namespace quillory {

std::optional<std::size_t> kind_switch_index(std::string_view name) {
  for (std::size_t i = 0; i < kKindSwitchNames.size(); ++i) {
    if (kKindSwitchNames[i] == name) return i;
  }
  return std::nullopt;
}

namespace {
// Must follow the order of kKindSwitchNames: index 2 is "link" in both.
bool KindSwitches::*const kSwitchMembers[] = {
    &KindSwitches::code,  &KindSwitches::todo, &KindSwitches::link,   &KindSwitches::secret, &KindSwitches::phone,
    &KindSwitches::color, &KindSwitches::part, &KindSwitches::prompt, &KindSwitches::long_,
};
// Compares lengths only; a wrong order would still compile.
static_assert(std::size(kSwitchMembers) == kKindSwitchNames.size());
}  // namespace

// The index is not checked, so it must be below the table's size.
bool kind_switch_get(const KindSwitches& switches, std::size_t index) { return switches.*kSwitchMembers[index]; }

void kind_switch_set(KindSwitches& switches, std::size_t index, bool on) { switches.*kSwitchMembers[index] = on; }

}  // namespace quillory
