// A debug and test aid: wraps the invoke handler so that every answered call
// appends one line "<window> <command> <value|error|rejection>" to a file,
// which the smoke test reads to see that a page's call came back. Only the
// names travel, never arguments or answers. Every build has it, so the smoke
// test runs against release builds too; without a trace file (the program's
// QUILLORY_TRACE_INVOKES unset) the handler is not wrapped and costs nothing.
// Any thread.
#pragma once

#include <string>

#include "desktop/platform/shell.h"

namespace quillory::desktop {

// `inner` unchanged when `path` is empty.
[[nodiscard]] platform::InvokeHandler invoke_traced(platform::InvokeHandler inner, std::string path);

}  // namespace quillory::desktop
