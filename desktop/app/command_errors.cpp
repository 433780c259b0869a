/*
 * Turns failures into the plain code, message and optional path that a command answers. The fixed
 * errors go through the same two builders, which copy the text, so an answer does not depend on
 * the lifetime of its source.
 */
#include "desktop/app/command_errors.h"

namespace quillory::desktop {

CommandError command_error_from_core(const CoreError& error) {
  CommandError out{std::string(error.code_text()), std::string(error.user_message()), std::nullopt};
  if (error.code() == ErrorCode::restore_not_rolled_back || error.code() == ErrorCode::pre_migration_backup) {
    out.path = error.path();
  }
  return out;
}

CommandError command_error_new(std::string_view code, std::string_view message) {
  return CommandError{std::string(code), std::string(message), std::nullopt};
}

CommandError no_store_error() { return command_error_new("no_store", kNoStoreMessage); }

CommandError internal_error() { return command_error_from_core(CoreError::internal()); }

std::string command_error_log_text(const CommandError& error) {
  return error.message + " (" + error.code + ")";
}

}  // namespace quillory::desktop
