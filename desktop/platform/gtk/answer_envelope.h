// The one JSON envelope every call from a page is answered with:
// {"ok":true,"value":V} or {"ok":false,"error":E}, where E is the command's
// error object or the rejection text as a JSON string. The init script turns
// it into resolve(V) / reject(E). Pure; any thread.
#pragma once

#include <string>

#include "desktop/platform/shell.h"

namespace quillory::platform::gtk {

[[nodiscard]] std::string answer_envelope(const Answer& answer);

}  // namespace quillory::platform::gtk
