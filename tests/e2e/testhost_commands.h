// The command handler the test host hands its calls to. Until the program's
// own invoke handler is linked here, it answers `app_version` and nothing
// else; this file pair is the one place to swap it. Any thread.
#pragma once

#include "desktop/app_context/app_description.h"
#include "desktop/platform/shell.h"

namespace quillory::testhost {

[[nodiscard]] platform::InvokeHandler make_invoke_handler(const app_context::AppDescription& description);

}  // namespace quillory::testhost
