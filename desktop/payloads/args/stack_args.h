// Stack arguments: a stack to create (`NewStack`) and the changes to one
// stack (`StackPatch`, which can carry a whole `StackFilters`), the core's
// records (core/store/records/stack_record.h).
//
// Both skip keys they do not have, read from an object or from an array of
// their values in key order and take every key as optional (a missing `name`
// of NewStack reads as empty, null is refused). The readers check JSON kinds
// only; the store judges the values. Pure readers; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/json/store_enums.h"
#include "core/store/records/stack_record.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, NewStack& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, StackPatch& out);

// `new` of stack_create.
[[nodiscard]] ArgResult<NewStack> ipc_arg_new_stack(std::string_view command, const InvokePayload& payload);
// `patch` of stack_update.
[[nodiscard]] ArgResult<StackPatch> ipc_arg_stack_patch(std::string_view command, const InvokePayload& payload);

}  // namespace quillory
