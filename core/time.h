// Time values of the core: UTC instants at millisecond precision.
#pragma once

#include <chrono>

namespace quillory {

// A UTC instant cut to whole milliseconds; every stamp text and JSON timestamp holds one.
using Timestamp = std::chrono::sys_time<std::chrono::milliseconds>;

}  // namespace quillory
