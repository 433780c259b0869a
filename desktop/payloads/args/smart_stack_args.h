// The smart stack argument: the definition of a smart stack to save
// (`SmartStackInput`, core/smart_stacks/smart_stack_store.h) as the page sends it.
//
// Skips keys it does not have and reads from an object or from an array of
// its values in key order; the first five keys are needed. The reader checks
// JSON kinds only; the smart-stack save judges the values. Pure reader; any
// thread.
#pragma once

#include <string_view>

#include "core/json/json_view.h"
#include "core/json/store_enums.h"
#include "core/smart_stacks/smart_stack_store.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, SmartStackInput& out);

// `input` of smart_stack_save.
[[nodiscard]] ArgResult<SmartStackInput> ipc_arg_smart_stack_input(std::string_view command,
                                                                   const InvokePayload& payload);

}  // namespace quillory
