// The Google Drive writes: multipart and media requests for small files, a
// resumable session in pieces for larger ones.
#include <cstdio>
#include <random>

#include "core/errors/try.h"
#include "core/json/json_writer.h"
#include "desktop/drives/google/google_drive_client.h"
#include "desktop/drives/http/drive_text.h"
#include "desktop/drives/http/chunked_upload.h"

namespace quillory::desktop {

namespace {

// read_file_answer needs both members; without either one, a write that succeeded would be
// reported as unreadable.
constexpr std::string_view kUploadFields = "id,md5Checksum";

// Two 64-bit draws printed as 32 hex digits, plus one char for the terminator. The generator
// belongs to the thread, so concurrent uploads need no lock.
std::string boundary() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t low = random();
  const std::uint64_t high = random();
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return "quillory-" + std::string(text);
}

}  // namespace

// The ending is compared by case: "a.json" is sent as JSON, "a.JSON" as plain bytes.
std::string_view google_content_type(std::string_view name) {
  return name.ends_with(".json") ? "application/json" : "application/octet-stream";
}

// Gives the Content-Type header value first and the body second. They belong together because both
// carry the same boundary. The metadata part must come before the file bytes, as Drive reads the
// first part as the metadata.
std::pair<std::string, std::string> google_multipart_body(std::string_view metadata, std::string_view content_type,
                                                          std::string_view bytes) {
  const std::string b = boundary();
  std::string body;
  body.reserve(bytes.size() + metadata.size() + 200);
  body += "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
  body += metadata;
  body += "\r\n--" + b + "\r\nContent-Type: ";
  body += content_type;
  body += "\r\n\r\n";
  body += bytes;
  body += "\r\n--" + b + "--\r\n";
  return {"multipart/related; boundary=" + b, std::move(body)};
}

// Gives the id first and the checksum second, for small and resumable uploads alike. Both are
// defaulted when the JSON is read, so a missing one shows up here as an empty string and is turned
// into an error.
DriveResult<std::pair<std::string, std::string>> GoogleDriveClient::read_file_answer(DriveOp op,
                                                                                     HttpAnswer answer) const {
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
  auto item = google_item_from_json(ok.body);
  if (!item || item->id.empty() || item->md5_checksum.empty()) return std::unexpected(drive_answer_unreadable(http_, op));
  return std::make_pair(std::move(item->id), std::move(item->md5_checksum));
}

// Runs at most twice. A new session knows nothing of the old one's bytes, so the second round
// sends all of them again. If that session is gone too, its 404 or 410 goes to read_file_answer
// and comes out as an error.
DriveResult<std::pair<std::string, std::string>> GoogleDriveClient::upload_resumable(
    const std::string& method, const std::string& address, std::string_view name, std::string_view bytes,
    const std::string& metadata, DriveOp op) {
  // A session the service says is gone (404, 410) is opened again, once.
  for (int opening = 0;; ++opening) {
    QUILLORY_TRY_ASSIGN(auto session, open_session(method, address, name, bytes.size(), metadata, op));
    QUILLORY_TRY_ASSIGN(auto last, send_pieces(session, bytes, op));
    if ((last.status == 404 || last.status == 410) && opening == 0) continue;
    return read_file_answer(op, std::move(last));
  }
}

// Announces the type and size of the file, while the request itself carries only the JSON
// metadata; hence the two content types. The result is the address that send_pieces uploads to.
DriveResult<std::string> GoogleDriveClient::open_session(const std::string& method, const std::string& address,
                                                         std::string_view name, std::size_t total,
                                                         const std::string& metadata, DriveOp op) {
  QUILLORY_TRY_ASSIGN(auto opened, drive_send_authorized(http_, op, AnswerKind::json, [&] {
    auto r = HttpRequest::make(method, address, metadata);
    r.headers.emplace_back("X-Upload-Content-Type: " + std::string(google_content_type(name)));
    r.headers.emplace_back("X-Upload-Content-Length: " + std::to_string(total));
    r.headers.emplace_back("Content-Type: application/json");
    return r;
  }));
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(opened)));
  // The session address must lie where the uploads were asked for (scheme,
  // host and port), or it gets no bytes.
  if (!ok.location || !upload_address_allowed(*ok.location, settings_.api_base, {}, settings_.http.loopback_http)) {
    return std::unexpected(drive_answer_unreadable(http_, op));
  }
  return std::move(*ok.location);
}

// Supplies the requests and the reading of progress; drive_upload_pieces runs the exchange. The
// final answer is returned unjudged, since upload_resumable needs to see a 404 or 410 itself.
DriveResult<HttpAnswer> GoogleDriveClient::send_pieces(const std::string& session, std::string_view bytes,
                                                       DriveOp op) const {
  const UploadPieces pieces{
      .total = bytes.size(),
      .piece_size = settings_.piece_size,
      .piece = [&](std::uint64_t first, std::size_t length) {
        return upload_piece_request(session, bytes, first, length);
      },
      .status =
          [&] {
            auto r = HttpRequest::make("PUT", session);
            r.headers.emplace_back("Content-Range: bytes */" + std::to_string(bytes.size()));
            return r;
          },
      .progress = google_upload_progress,
  };
  return drive_upload_pieces(http_, op, pieces);
}

// Drive answers 308 while an upload is incomplete. Any other status counts as done, errors
// included, because read_file_answer judges it afterwards. kept is the number of bytes held, one
// more than the last index: "bytes=0-524287" gives 524288.
UploadProgress google_upload_progress(const HttpAnswer& answer) {
  using Kind = UploadProgress::Kind;
  if (answer.status != 308) return {.kind = Kind::done, .kept = 0};
  // No Range: the session holds nothing yet.
  if (!answer.range) return {.kind = Kind::goes_on, .kept = 0};
  const std::string_view range = *answer.range;
  constexpr std::string_view kFrom = "bytes=0-";
  // A range that starts elsewhere doesn't describe a prefix of the file, so no resume point can be
  // taken from it.
  if (!range.starts_with(kFrom)) return {.kind = Kind::unreadable, .kept = 0};
  const auto last = decimal_number(range.substr(kFrom.size()));
  // A plus sign is no part of a byte range, so "bytes=0-+5" is unreadable. The largest 64-bit
  // value is turned away because adding 1 would wrap to 0 and look like an empty session.
  if (!last || range[kFrom.size()] == '+' || *last == UINT64_MAX) return {.kind = Kind::unreadable, .kept = 0};
  return {.kind = Kind::goes_on, .kept = *last + 1};
}

// Replaces the newest file at the path, or creates one when there is none, and returns the MD5
// checksum that Drive reports for the stored content. A path with a dot segment is answered as not
// found before any request is sent.
DriveResult<std::string> GoogleDriveClient::write(std::string_view path, std::string_view bytes, DriveOp op) {
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  QUILLORY_TRY_ASSIGN(auto resolved, resolve_path(path, op, true));
  const auto segments = drive_path_segments(path);
  const std::string name = segments.empty() ? std::string() : segments.back();
  const std::string_view type = google_content_type(name);
  // The limit is inclusive: a file of exactly that size, like an empty one, goes in a single
  // request.
  const bool small = bytes.size() <= settings_.single_request_limit;
  const std::string fields = "&fields=" + std::string(kUploadFields);

  if (!resolved.files.empty()) {
    // Decided before any bytes are sent, so the existing file stays untouched.
    if (op == DriveOp::put_if_absent) return std::unexpected(DriveError::conflict());
    // The front is the newest match; other files with the same name are left as they are.
    const std::string id = resolved.files.front().id;
    const std::string base = uploads_address() + "/" + drive_percent_encode(id);
    DriveResult<std::pair<std::string, std::string>> written;
    if (small) {
      const std::string address = base + "?uploadType=media" + fields;
      QUILLORY_TRY_ASSIGN(auto answer, drive_send_authorized(http_, op, AnswerKind::upload, [&] {
        auto r = HttpRequest::make("PATCH", address, std::string(bytes));
        r.headers.emplace_back("Content-Type: " + std::string(type));
        return r;
      }));
      written = read_file_answer(op, std::move(answer));
    } else {
      // Empty metadata leaves the name and parents unchanged, so only the content is replaced.
      written = upload_resumable("PATCH", base + "?uploadType=resumable" + fields, name, bytes, "{}", op);
    }
    if (!written) return std::unexpected(written.error());
    // Lets a later resolve_path look the file up by id even when the search doesn't list it.
    file_ids_.insert(path, id);
    return std::move(written->second);
  }

  // Writing doesn't create folders; create_folder has to do that beforehand. An empty path ends
  // here as well, since it resolves to no folder.
  if (resolved.folders.empty()) return std::unexpected(DriveError::not_found());
  JsonWriter w;
  w.begin_object().field("name", name);
  // The oldest folder of that name, which is also where folder_walk puts new subfolders, so new
  // content gathers in one place among duplicates.
  w.key("parents").begin_array().value(resolved.folders.front().id).end_array();
  w.end_object();
  const std::string metadata = w.take();
  DriveResult<std::pair<std::string, std::string>> written;
  if (small) {
    // Built once outside the callback, so every request made by it has the same boundary in header
    // and body.
    const auto [content_type, body] = google_multipart_body(metadata, type, bytes);
    const std::string address = uploads_address() + "?uploadType=multipart" + fields;
    QUILLORY_TRY_ASSIGN(auto answer, drive_send_authorized(http_, op, AnswerKind::upload, [&] {
      auto r = HttpRequest::make("POST", address, body);
      r.headers.emplace_back("Content-Type: " + content_type);
      return r;
    }));
    written = read_file_answer(op, std::move(answer));
  } else {
    written = upload_resumable("POST", uploads_address() + "?uploadType=resumable" + fields, name, bytes, metadata, op);
  }
  if (!written) {
    // The parent id may have come from the cache and be gone by now. Clearing the cache makes the
    // next write search again from the app folder.
    if (written.error().is_not_found()) return std::unexpected(not_found_clearing_folders());
    return std::unexpected(written.error());
  }
  file_ids_.insert(path, written->first);
  return std::move(written->second);
}

}  // namespace quillory::desktop
