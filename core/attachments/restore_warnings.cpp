// The texts of the restore warnings.
#include "core/attachments/restore_warnings.h"

namespace quillory {

// Builds one sentence per piece: the notes are back, what could not be kept, the cause's user
// message in brackets, and what follows from it. The cause is only quoted and never affects which
// text is chosen.
std::string restore_warning(RestorePiece piece, const CoreError& cause) {
  const std::string e(cause.user_message());
  switch (piece) {
    case RestorePiece::backup_settings:
      return "your notes are restored, but your backup settings could not be kept (" + e +
             "), so they are the backup's; check them in Settings > Backups";
    case RestorePiece::claude_connection:
      return "your notes are restored, but the Claude connection could not be kept (" + e +
             "), so it is the backup's; check it in Settings > General";
    case RestorePiece::drive_place:
      return "your notes are restored, but this PC's place on your drive could not be kept (" + e +
             "), so it syncs as a new device and compares every synced stack with the drive";
    case RestorePiece::tidy_file:
      return "your notes are restored, but the restored file could not be tidied up (" + e +
             "); Quillory finishes that on the next lock";
  }
  // Every listed piece returns above, so only a value outside the enum gets here and yields an
  // empty text.
  return {};
}

}  // namespace quillory
