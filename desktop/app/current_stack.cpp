/*
 * Looks up the stack named in the settings among the unarchived ones; the two public forms differ
 * only in whether the first stack may stand in.
 */
#include "desktop/app/current_stack.h"

#include "core/settings/general_settings.h"
#include "core/store/stacks/stack_rows.h"

namespace quillory::desktop {

namespace {

Result<std::optional<Stack>> current_stack(const Store& store, bool fall_back) {
  QUILLORY_TRY_ASSIGN(auto settings, general_settings_get(store));
  QUILLORY_TRY_ASSIGN(auto stacks, store_stack_list(store, false));
  if (settings.current_stack) {
    for (auto& s : stacks) {
      // A named stack that is archived or gone matches nothing here and is treated as if none were
      // named.
      if (s.id == *settings.current_stack) return std::optional<Stack>(std::move(s));
    }
  }
  if (!fall_back || stacks.empty()) return std::optional<Stack>{};
  return std::optional<Stack>(std::move(stacks.front()));
}

}  // namespace

Result<std::optional<Stack>> current_stack_resolve(const Store& store) { return current_stack(store, true); }
Result<std::optional<Stack>> current_stack_read(const Store& store) { return current_stack(store, false); }

}  // namespace quillory::desktop
