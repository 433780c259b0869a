// Capture arguments: the detection options of capture_detect (the core's
// `DetectOptions` with its `KindSwitches`, core/detection/detect_options.h).
//
// Every member has a default, so {} reads as all defaults and an array may
// leave off any number of trailing values; keys the record does not have are
// skipped. Pure reader; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "core/detection/detect_options.h"
#include "desktop/payloads/args/command_args.h"

namespace quillory {

// `options` of capture_detect: a missing key or null gives none.
[[nodiscard]] ArgResult<std::optional<DetectOptions>> ipc_arg_detect_options(std::string_view command,
                                                                             const InvokePayload& payload);

}  // namespace quillory
