// Building the CommandError every failed command answers.
//
// From a core error: its code text and user message, and the path it carries
// for restore_not_rolled_back and pre_migration_backup (none otherwise);
// nothing else of the core error (detail, cause) reaches the page. Pure; any
// thread.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

inline constexpr std::string_view kNoStoreMessage = "Quillory could not open your notes.";

[[nodiscard]] CommandError command_error_from_core(const CoreError& error);
[[nodiscard]] CommandError command_error_new(std::string_view code, std::string_view message);
// {no_store, "Quillory could not open your notes.", null}
[[nodiscard]] CommandError no_store_error();
// The core's internal error: {internal, "Something went wrong inside Quillory.", null}
[[nodiscard]] CommandError internal_error();
// A CommandError as log lines quote it: its message, a blank and its code in
// parentheses.
[[nodiscard]] std::string command_error_log_text(const CommandError& error);

}  // namespace quillory::desktop
