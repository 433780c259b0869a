#include "desktop/drives/http/chunked_upload.h"

#include <algorithm>
#include <string>

#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

constexpr int kMostRepeats = 2;

std::string line(const DriveHttp& http, DriveOp op, std::string_view rest) {
  return std::string(http.name()) + ": " + std::string(drive_op_name(op)) + std::string(rest);
}

// A lost or timed-out piece may have reached the service in part: the
// session is asked rather than the upload given up.
bool interrupted(TransportFailure failure) {
  return failure == TransportFailure::lost_connection || failure == TransportFailure::timed_out;
}

}  // namespace

HttpRequest upload_piece_request(const std::string& address, std::string_view bytes, std::uint64_t first,
                                 std::size_t length) {
  auto r = HttpRequest::make("PUT", address, std::string(bytes.substr(first, length)));
  r.headers.emplace_back("Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) +
                         "/" + std::to_string(bytes.size()));
  return r;
}

DriveResult<HttpAnswer> drive_upload_pieces(const DriveHttp& http, DriveOp op, const UploadPieces& pieces) {
  if (!http.handles().usable()) {
    log_warn(kLogDrives, std::string(http.name()) + ": starting the client failed");
    return std::unexpected(drive_failed(http, op));
  }
  const ExchangeRules rules = drive_piece_rules(http);
  std::uint64_t offset = 0;
  int repeats = 0;        // interruptions and stalls in a row
  bool ask = false;       // the next request asks the session how far it got
  for (;;) {
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(pieces.piece_size, pieces.total - offset));
    const bool asking = ask || length == 0;
    const HttpRequest request = asking ? pieces.status() : pieces.piece(offset, length);
    auto sent = http_exchange(http.handles(), request, rules);
    std::optional<std::chrono::nanoseconds> wait;
    if (!sent) {
      if (!interrupted(sent.error())) {
        return std::unexpected(drive_transport_error(http, op, AnswerKind::upload, sent.error()));
      }
      wait = drive_repeat_wait(http, HttpAnswer{}, repeats);
      if (!wait) return std::unexpected(drive_transport_error(http, op, AnswerKind::upload, sent.error()));
      log_info(kLogDrives, line(http, op, " lost a chunk's connection, and asks how far it got"));
    } else if (const FailureClass cls = drive_classify_failure(http.provider(), *sent); cls != FailureClass::other) {
      wait = drive_repeat_wait(http, *sent, repeats);
      if (!wait) return std::unexpected(drive_piece_stops(http, op, cls, *sent));
      log_info(kLogDrives,
               line(http, op, " got " + std::to_string(sent->status) + " on a chunk, and asks how far it got"));
    } else {
      const UploadProgress progress = pieces.progress(*sent);
      if (progress.kind == UploadProgress::Kind::done) {
        const bool short_of_end = !asking && offset + length < pieces.total;
        if (short_of_end && sent->status >= 200 && sent->status <= 299) {
          return std::unexpected(drive_answer_unreadable(http, op));
        }
        // Any other status on a piece short of the end ends the write as the
        // status says: only the last piece's answer speaks for the stored
        // file (a 409 there is a name taken). A session that is gone goes
        // back to the caller, which may open a new one.
        if (short_of_end && sent->status != 404 && sent->status != 410) {
          return drive_check_status(http, op, std::move(*sent));
        }
        return std::move(*sent);
      }
      if (progress.kind == UploadProgress::Kind::unreadable || progress.kept > pieces.total) {
        return std::unexpected(drive_answer_unreadable(http, op));
      }
      // A piece the session took none of, or a session that holds every byte
      // yet goes on, moves nothing: after two such answers in a row the
      // session is taken as not reading.
      const bool moved = progress.kept > offset;
      if (!moved && (!asking || progress.kept == pieces.total)) {
        if (repeats == kMostRepeats) return std::unexpected(drive_answer_unreadable(http, op));
        ++repeats;
      } else if (moved) {
        repeats = 0;
      }
      offset = progress.kept;
      ask = false;
      continue;
    }
    if (!drive_wait_unless_stopped(http, *wait)) return std::unexpected(drive_stopped_error(http, op));
    ++repeats;
    ask = true;
  }
}

}  // namespace quillory::desktop
