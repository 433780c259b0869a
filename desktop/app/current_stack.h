// The current stack: where a new note goes when the page names no stack.
//
// current_stack_resolve answers the unarchived stack that the general
// settings' currentStack names, else the first unarchived stack in list order,
// else none. current_stack_read is the strict form the first paint uses: the
// named stack or none, never another one. Neither changes the stored setting.
// Both run inside a store accessor (the caller holds the store slot).
#pragma once

#include <optional>

#include "core/errors/errors.h"
#include "core/store/records/stack_record.h"
#include "core/store/store.h"

namespace quillory::desktop {

[[nodiscard]] Result<std::optional<Stack>> current_stack_resolve(const Store& store);
[[nodiscard]] Result<std::optional<Stack>> current_stack_read(const Store& store);

}  // namespace quillory::desktop
