// The detection that quick capture and smart paste run on pasted plain text:
// every kind switch on, the long-note threshold 400, no code ranges. Whatever
// the user's detection settings, a secret in pasted text must be noticed.
// Pure apart from the clock; any thread.
#pragma once

#include <string_view>

#include "core/detection/detect.h"
#include "core/time/time.h"

namespace quillory {

[[nodiscard]] Detection capture_detect_plain(std::string_view text, const DateTime& now);

}  // namespace quillory
