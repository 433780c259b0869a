// The piece loop of an upload session, shared by Google Drive's resumable
// uploads and OneDrive's upload sessions.
//
//   UploadPieces pieces{.total = bytes.size(), .piece_size = 8 << 20, .piece = ..., .status = ..., .progress = ...};
//   auto last = drive_upload_pieces(http, op, pieces);   // the answer that ends the session
//
// After every piece the service says how much of the upload it holds, and
// the next piece starts there: a service may keep only part of a piece. A
// piece answered with throttling or a server error, or whose connection was
// lost or timed out, is followed by a wait as the authorised send waits (a
// Retry-After of at most 30 seconds, else the random back-off) and by a
// status request asking the session how far it got; after two such repeats
// in a row, or a longer Retry-After, the upload stops with the error the
// piece send gives ("... on a chunk, and stops for now", Busy or Offline).
// Pieces carry no token. An answer that says the upload goes on but holds
// no more than before counts as a repeat too, so a session that never moves
// ends as an unreadable answer. Blocking; lines under
// "quillory_desktop_lib::drives::http".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/drives/http/drive_http.h"

namespace quillory::desktop {

// What an answer of the session says.
struct UploadProgress {
  enum class Kind : std::uint8_t {
    done,        // the answer ends the session (success or refusal): the caller reads it
    goes_on,     // the session holds `kept` bytes from the start and wants the rest
    unreadable,  // it says the upload goes on, in a form that does not read
  };
  Kind kind = Kind::done;
  std::uint64_t kept = 0;
};

struct UploadPieces {
  std::uint64_t total = 0;
  std::size_t piece_size = 0;
  // The request carrying bytes [first, first + length).
  std::function<HttpRequest(std::uint64_t first, std::size_t length)> piece;
  // The request asking the session how far it got.
  std::function<HttpRequest()> status;
  std::function<UploadProgress(const HttpAnswer&)> progress;
};

// A piece as both services take it: a PUT of bytes [first, first + length)
// to the session's address with "Content-Range: bytes FIRST-LAST/TOTAL", and
// no token or content type.
[[nodiscard]] HttpRequest upload_piece_request(const std::string& address, std::string_view bytes, std::uint64_t first,
                                               std::size_t length);

// The answer that ends the session; a 2xx that ends it before every byte
// was sent does not read.
[[nodiscard]] DriveResult<HttpAnswer> drive_upload_pieces(const DriveHttp& http, DriveOp op,
                                                          const UploadPieces& pieces);

}  // namespace quillory::desktop
