// The warnings a restore shows when the notes are back but one piece of this
// PC's own state could not be carried over. Each names the error that stopped
// that piece by its user message. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors/errors.h"

namespace quillory {

enum class RestorePiece : std::uint8_t {
  backup_settings,
  claude_connection,
  drive_place,  // this PC's place on the drive
  tidy_file,    // tidying the restored file
};

[[nodiscard]] std::string restore_warning(RestorePiece piece, const CoreError& cause);

}  // namespace quillory
