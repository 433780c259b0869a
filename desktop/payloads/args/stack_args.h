// Stack arguments: a stack to create (`NewStack`), the changes to one stack
// (`StackPatch`, which can carry a whole `StackFilters`) and the definition of
// a smart stack to save (`SmartStackInput`). All three are the core's records
// (core/store/records/stack_record.h, core/smart_stacks/smart_stack_store.h).
//
// All three skip keys they do not have and read from an object or from an
// array of their values in key order. NewStack and StackPatch take every key
// as optional (a missing `name` of NewStack reads as empty, null is refused);
// SmartStackInput needs its first five. The readers check JSON
// kinds only; the store and the smart-stack save judge the values.
// Pure readers; any thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/json/store_enums.h"
#include "core/smart_stacks/smart_stack_store.h"
#include "core/store/records/stack_record.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, NewStack& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, StackPatch& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, SmartStackInput& out);

// `new` of stack_create.
[[nodiscard]] ArgResult<NewStack> ipc_arg_new_stack(std::string_view command, const InvokePayload& payload);
// `patch` of stack_update.
[[nodiscard]] ArgResult<StackPatch> ipc_arg_stack_patch(std::string_view command, const InvokePayload& payload);
// `input` of smart_stack_save.
[[nodiscard]] ArgResult<SmartStackInput> ipc_arg_smart_stack_input(std::string_view command,
                                                                   const InvokePayload& payload);

}  // namespace quillory
