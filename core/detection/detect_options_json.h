// JSON forms of the kind switches and of the detection options.
//
// KindSwitches reads from an object of switch names to booleans (names exact
// and case-sensitive; other keys skipped; a switch that is not a boolean is
// refused; a switch named twice in text is refused) or from an array of
// booleans in declaration order (a short array leaves the rest on; more than
// nine is refused). Every switch not given is on.
// DetectOptions reads from {"enabled": switches, "longThreshold": 0..2^64-1}
// or [enabled, longThreshold]; members left out take their defaults.
// The stored "detection" settings value is deliberately not read this strictly:
// see detection_settings.h.
#pragma once

#include "core/detection/detect_options.h"
#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/value/json_value.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, KindSwitches& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, DetectOptions& out);

[[nodiscard]] JsonResult<KindSwitches> kind_switches_from_json_value(const nlohmann::json& value);
// One switch: only a JSON boolean is accepted.
[[nodiscard]] JsonResult<bool> kind_switch_flag_from_json_value(const nlohmann::json& value);

}  // namespace quillory
