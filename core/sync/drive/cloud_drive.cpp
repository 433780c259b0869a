// Names and words of drive operations and errors.
#include "core/sync/drive/cloud_drive.h"

namespace quillory {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new one. The views refer to string literals and stay valid for the whole program.
std::string_view drive_op_name(DriveOp op) {
  switch (op) {
    case DriveOp::list: return "list";
    case DriveOp::get: return "get";
    case DriveOp::put: return "put";
    case DriveOp::put_if_absent: return "put_if_absent";
    // The word differs from the enumerator because `delete` is a reserved word in C++.
    case DriveOp::remove: return "delete";
    case DriveOp::create_folder: return "create_folder";
  }
  return "list";
}

std::string_view drive_error_words(const DriveError& error) {
  switch (error.kind) {
    case DriveErrorKind::offline: return "offline";
    case DriveErrorKind::rate_limited: return "rate limited";
    case DriveErrorKind::not_found: return "not found";
    case DriveErrorKind::conflict: return "a conflict";
    case DriveErrorKind::too_large: return "too large";
    case DriveErrorKind::sign_in_refused: return "the sign-in was refused";
    case DriveErrorKind::failed: return "the drive failed";
    case DriveErrorKind::listing_too_long: return "a listing too long to read";
    case DriveErrorKind::copied_store: return "a copied store";
    case DriveErrorKind::too_new: return "needs a newer Quillory";
  }
  // Reached only by a value outside the enumerators; it gets the same words as a general failure.
  return "the drive failed";
}

}  // namespace quillory
