/*
 * Reads the `options` argument, keeping "not given" (an empty optional) apart from {}, which gives
 * a record of defaults.
 */
#include "desktop/payloads/args/capture_args.h"

#include "core/detection/detect_options_json.h"

namespace quillory {

ArgResult<std::optional<DetectOptions>> ipc_arg_detect_options(std::string_view command,
                                                               const InvokePayload& payload) {
  return read_optional_arg<DetectOptions>(command, "options", payload);
}

}  // namespace quillory
