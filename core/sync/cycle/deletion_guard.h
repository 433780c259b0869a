// The mass-deletion guard: how many notes of a stack sync may remove on its
// own before it must ask the user. More than 50 notes, or in a stack of at
// least 10 notes more than a fifth of them, is too many. Pure; any thread.
#pragma once

#include <cstdint>

namespace quillory {

inline constexpr std::uint64_t kDeletionGuardMax = 50;

// True when removing `removals` of a stack's `stack_notes` notes must wait for the user.
[[nodiscard]] constexpr bool sync_deletion_guard_holds(std::uint64_t removals, std::uint64_t stack_notes) {
  if (removals > kDeletionGuardMax) return true;
  return stack_notes >= 10 && removals * 5 > stack_notes;
}

}  // namespace quillory
