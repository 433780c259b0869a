/*
 * Turns each drive operation into Graph requests below the app root and turns the answers into
 * entries, bytes or tags. An operation first asks drive_refused_here, then turns away dot
 * segments, and only then builds an address and sends. Reads and deletions look the item up by
 * path and go on by its id; both kinds of write share one route that splits by size into a single
 * PUT or an upload session. Statuses are judged before a body is parsed, and a body that does not
 * parse is a failure, not an empty result. The one member assigned after construction is the flag
 * that sends deletions to the recycle bin.
 */
#include "desktop/drives/onedrive/onedrive_client.h"

#include <span>
#include <string_view>

#include "core/errors/try.h"
#include "core/json/json_writer.h"
#include "desktop/drives/http/drive_text.h"
#include "desktop/drives/http/page_trail.h"
#include "desktop/drives/http/chunked_upload.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

// Both lookup_item and list ask for these fields. The code tells files from folders by file and
// folder and takes its tags from cTag, so a name removed here is no longer asked for while the
// code still relies on it.
constexpr std::string_view kSelect = "$select=id,name,size,cTag,file,folder";

// Where OneDrive's upload sessions live besides Graph: personal accounts'
// content hosts and the SharePoint sites of work and school accounts.
constexpr std::string_view kUploadHostList[] = {".1drv.com", "api.onedrive.com", ".microsoftpersonalcontent.com",
                                                ".sharepoint.com"};
constexpr std::span<const std::string_view> kUploadHosts{kUploadHostList};

// Ties plain http to the base address: whatever loopback_http the caller set is overwritten by
// what api_base says.
OneDriveSettings with_transport_rule(OneDriveSettings s) {
  s.http.loopback_http = is_loopback_http_base(s.api_base);
  return s;
}

// The answers by which Graph refuses a permanent deletion it does not offer;
// any other failure of it is a failed delete.
bool refusal_of_permanent_delete(std::uint16_t status) {
  return status == 400 || status == 403 || status == 405 || status == 501;
}

}  // namespace

// The rule is applied twice because http_ and open_session, through settings_, each read it. http_
// is declared before settings_ and so is initialised first, from a copy; with the members swapped
// it would be built from settings already moved away.
OneDriveClient::OneDriveClient(std::shared_ptr<AccessTokens> tokens, std::string key, OneDriveSettings settings)
    : http_(DriveProvider::onedrive, std::move(tokens), std::move(key), with_transport_rule(settings).http),
      settings_(with_transport_rule(std::move(settings))) {}

// Segments are escaped one at a time so that the slashes between them stay separators. "a b/c"
// with the suffix "content" ends in "approot:/a%20b/c:/content", where the second colon closes the
// path.
std::string OneDriveClient::item_url(std::string_view path, std::optional<std::string_view> suffix) const {
  std::string escaped;
  for (const auto& segment : drive_path_segments(path)) {
    if (!escaped.empty()) escaped += '/';
    escaped += drive_percent_encode(segment);
  }
  std::string url = settings_.api_base + "/me/drive/special/approot";
  // The root itself takes no colons: an empty path, or "/" alone, with "children" gives
  // "approot/children".
  if (escaped.empty()) {
    if (suffix) {
      url += '/';  // appended piecewise: gcc 12 misreads "text" + string chains (-Wrestrict)
      url += *suffix;
    }
    return url;
  }
  url += ":/" + escaped;
  if (suffix) url += ":/" + std::string(*suffix);
  return url;
}

std::string OneDriveClient::item_id_url(std::string_view id) const {
  return settings_.api_base + "/me/drive/items/" + drive_percent_encode(id);
}

// list asks this before it sends an authorized request to a link that came out of an answer.
bool OneDriveClient::same_origin(std::string_view link) const { return urls_share_origin(link, settings_.api_base); }

// Reads the item a write has stored. The 409 is taken out before the general status check because
// for put_if_absent it means a taken name, while for a plain put it is a failure like others.
DriveResult<OneDriveItem> OneDriveClient::read_item_answer(DriveOp op, HttpAnswer answer) const {
  if (op == DriveOp::put_if_absent && answer.status == 409) return std::unexpected(DriveError::conflict());
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
  auto item = onedrive_item_from_json(ok.body);
  if (!item) return std::unexpected(drive_answer_unreadable(http_, op));
  return std::move(*item);
}

// Gives get and remove the id they go on with, and get its tag. A folder is answered as not found
// here, so neither of them ever reaches a folder's content or deletes one.
DriveResult<OneDriveItem> OneDriveClient::lookup_item(DriveOp op, std::string_view path) const {
  const std::string address = item_url(path) + "?" + std::string(kSelect);
  // The request is handed over as a function that makes it, so a repeated try gets a fresh one;
  // address outlives the call and can be captured by reference.
  QUILLORY_TRY_ASSIGN(auto answer,
                      drive_send_authorized(http_, op, AnswerKind::json,
                                            [&] { return HttpRequest::make("GET", address); }));
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
  auto item = onedrive_item_from_json(ok.body);
  if (!item) return std::unexpected(drive_answer_unreadable(http_, op));
  if (!item->file) return std::unexpected(DriveError::not_found());
  return std::move(*item);
}

DriveResult<std::vector<DriveEntry>> OneDriveClient::list(std::string_view path) {
  constexpr DriveOp op = DriveOp::list;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  std::vector<DriveEntry> entries;
  std::string address =
      item_url(path, "children") + "?$top=" + std::to_string(settings_.page_size) + "&" + std::string(kSelect);
  PageTrail trail(http_, op);
  for (;;) {
    QUILLORY_TRY_ASSIGN(auto answer,
                        drive_send_authorized(http_, op, AnswerKind::json,
                                              [&] { return HttpRequest::make("GET", address); }));
    QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
    auto page = onedrive_page_from_json(ok.body);
    if (!page) return std::unexpected(drive_answer_unreadable(http_, op));
    // Counted before anything is appended, so a page that would pass the cap adds no entry: with a
    // cap of 3 and pages of 2, the second page ends the listing.
    QUILLORY_TRY(trail.hold(page->value.size()));
    for (auto& item : page->value) {
      // An item that is neither folder nor file is left out of the result, though hold has counted
      // it.
      if (item.folder) {
        entries.push_back(DriveEntry{.name = std::move(item.name), .tag = {}, .size = 0, .folder = true});
      } else if (item.file) {
        entries.push_back(DriveEntry{.name = std::move(item.name), .tag = std::move(item.c_tag), .size = item.size, .folder = false});
      }
    }
    if (!page->next_link) return entries;
    if (!same_origin(*page->next_link)) {
      log_warn(kLogOneDrive, std::string(http_.name()) + ": list's next page is on another host, and was not asked for");
      return std::unexpected(drive_failed(http_, op));
    }
    // follow has to see the link before the next line moves it away. The link is a whole address
    // with its own query, so $top and $select are not added again.
    QUILLORY_TRY(trail.follow(*page->next_link));
    address = std::move(*page->next_link);
  }
}

// Two requests: the lookup, then the content by id. The tag is the one from the lookup; the second
// answer is used for its bytes alone.
DriveResult<DriveFile> OneDriveClient::get(std::string_view path) {
  constexpr DriveOp op = DriveOp::get;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  QUILLORY_TRY_ASSIGN(auto item, lookup_item(op, path));
  const std::string address = item_id_url(item.id) + "/content";
  QUILLORY_TRY_ASSIGN(auto answer,
                      drive_send_authorized(http_, op, AnswerKind::content,
                                            [&] { return HttpRequest::make("GET", address); }));
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
  return DriveFile{.bytes = std::move(ok.body), .tag = std::move(item.c_tag)};
}

DriveResult<std::string> OneDriveClient::put(std::string_view path, std::string_view content) {
  return write(path, content, DriveOp::put);
}

DriveResult<std::string> OneDriveClient::put_if_absent(std::string_view path, std::string_view content) {
  return write(path, content, DriveOp::put_if_absent);
}

// An empty tag counts as an unreadable answer, so a write that succeeds always returns a tag the
// caller can compare.
DriveResult<std::string> OneDriveClient::stored_tag(DriveOp op, HttpAnswer answer) const {
  QUILLORY_TRY_ASSIGN(auto item, read_item_answer(op, std::move(answer)));
  if (item.c_tag.empty()) return std::unexpected(drive_answer_unreadable(http_, op));
  return std::move(item.c_tag);
}

DriveResult<std::string> OneDriveClient::write(std::string_view path, std::string_view bytes, DriveOp op) {
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  const std::string_view behaviour = op == DriveOp::put_if_absent ? "fail" : "replace";
  // The limit itself still goes as one PUT: by default 4194304 bytes do, and 4194305 open a
  // session.
  if (bytes.size() > settings_.simple_upload_limit) return upload_large(path, bytes, behaviour, op);
  const std::string address = item_url(path, "content") + "?@microsoft.graph.conflictBehavior=" + std::string(behaviour);
  QUILLORY_TRY_ASSIGN(auto answer, drive_send_authorized(http_, op, AnswerKind::upload, [&] {
    auto r = HttpRequest::make("PUT", address, std::string(bytes));
    r.headers.emplace_back("Content-Type: application/octet-stream");
    return r;
  }));
  return stored_tag(op, std::move(answer));
}

DriveResult<std::string> OneDriveClient::upload_large(std::string_view path, std::string_view bytes,
                                                      std::string_view behaviour, DriveOp op) {
  // A session the service says is gone (404, 410) is opened again, once.
  for (int opening = 0;; ++opening) {
    QUILLORY_TRY_ASSIGN(const std::string url, open_session(path, behaviour, op));
    // The functions hold url and bytes by reference, which is enough because drive_upload_pieces
    // returns before either goes away. Requests to the session's address are made without
    // drive_send_authorized, so no token is added to them here.
    const UploadPieces pieces{
        .total = bytes.size(),
        .piece_size = settings_.piece_size,
        .piece = [&](std::uint64_t first, std::size_t length) {
          return upload_piece_request(url, bytes, first, length);
        },
        .status = [&] { return HttpRequest::make("GET", url); },
        .progress = onedrive_upload_progress,
    };
    QUILLORY_TRY_ASSIGN(auto last, drive_upload_pieces(http_, op, pieces));
    // Only the first opening may be repeated, and it starts from byte 0 with a new address. A
    // second 404 or 410 goes to stored_tag and is judged like any other status.
    if ((last.status == 404 || last.status == 410) && opening == 0) continue;
    return stored_tag(op, std::move(last));
  }
}

DriveResult<std::string> OneDriveClient::open_session(std::string_view path, std::string_view behaviour, DriveOp op) {
  JsonWriter w;
  w.begin_object().key("item").begin_object().field("@microsoft.graph.conflictBehavior", behaviour).end_object().end_object();
  const std::string body = w.take();
  const std::string address = item_url(path, "createUploadSession");
  QUILLORY_TRY_ASSIGN(auto answer, drive_send_authorized(http_, op, AnswerKind::json, [&] {
    auto r = HttpRequest::make("POST", address, body);
    r.headers.emplace_back("Content-Type: application/json");
    return r;
  }));
  // A taken name can be reported as early as this, before any bytes are sent; stored_tag handles
  // the same 409 when it comes with the last piece.
  if (op == DriveOp::put_if_absent && answer.status == 409) return std::unexpected(DriveError::conflict());
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
  auto session = onedrive_session_from_json(ok.body);
  // The upload address must lie on Graph itself or on one of the hosts
  // OneDrive hands upload sessions out on, or it gets no bytes.
  if (!session ||
      !upload_address_allowed(session->upload_url, settings_.api_base, kUploadHosts, settings_.http.loopback_http)) {
    return std::unexpected(drive_answer_unreadable(http_, op));
  }
  return std::move(session->upload_url);
}

UploadProgress onedrive_upload_progress(const HttpAnswer& answer) {
  using Kind = UploadProgress::Kind;
  // 202 after a piece, 200 to a status request; the stored item (200 or 201)
  // carries no nextExpectedRanges and ends the session.
  if (answer.status != 200 && answer.status != 202) return {.kind = Kind::done, .kept = 0};
  auto body = json_value_from_slice(answer.body);
  const bool has_ranges = body && body->is_object() && body->contains("nextExpectedRanges");
  // A 202 promises more to send, so without ranges there is no telling where to go on; a 200
  // without them is the stored item.
  if (!has_ranges) return {.kind = answer.status == 202 ? Kind::unreadable : Kind::done, .kept = 0};
  const auto& ranges = (*body)["nextExpectedRanges"];
  if (!ranges.is_array() || ranges.empty() || !ranges[0].is_string()) return {.kind = Kind::unreadable, .kept = 0};
  // "start-" or "start-end": the session holds every byte before the first start.
  const std::string first = ranges[0].get<std::string>();
  const auto dash = first.find('-');
  // "11-" and "11-39" both give 11, the offset of the next piece; "11" and "+11-" do not read.
  if (dash == std::string::npos || first.starts_with('+')) return {.kind = Kind::unreadable, .kept = 0};
  const auto start = decimal_number(std::string_view(first).substr(0, dash));
  if (!start) return {.kind = Kind::unreadable, .kept = 0};
  return {.kind = Kind::goes_on, .kept = *start};
}

DriveStatus OneDriveClient::remove(std::string_view path) {
  constexpr DriveOp op = DriveOp::remove;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  QUILLORY_TRY_ASSIGN(auto item, lookup_item(op, path));
  const std::string address = item_id_url(item.id);
  // Two threads may both find the flag unset and each ask for a permanent deletion; both then
  // store the same value.
  if (!deletes_recycled_.load()) {
    QUILLORY_TRY_ASSIGN(auto answer, drive_send_authorized(http_, op, AnswerKind::json,
                                        [&] { return HttpRequest::make("POST", address + "/permanentDelete"); }));
    const std::uint16_t status = answer.status;
    if (status >= 200 && status <= 299) return {};
    // The status is sorted by hand because a refusal must lead on to the DELETE below, while a
    // missing item or another failure ends the call with nothing more sent.
    if (status == 404) return std::unexpected(DriveError::not_found());
    if (!refusal_of_permanent_delete(status)) return std::unexpected(drive_failed_with_status(http_, op, status));
    // Control falls through to the DELETE with the id already found, so the call that meets the
    // refusal still deletes its item.
    deletes_recycled_.store(true);
    log_warn(kLogOneDrive, std::string(http_.name()) + ": permanentDelete was refused with " + std::to_string(status) +
                               ", so deletes go to the recycle bin this session");
  }
  QUILLORY_TRY_ASSIGN(auto answer,
                      drive_send_authorized(http_, op, AnswerKind::json,
                                            [&] { return HttpRequest::make("DELETE", address); }));
  QUILLORY_TRY(drive_check_status(http_, op, std::move(answer)));
  return {};
}

// Graph makes one folder at a time, so "a/b/c" is three POSTs, to the root, "a" and "a/b". A path
// without segments sends nothing and succeeds.
DriveStatus OneDriveClient::create_folder(std::string_view path) {
  constexpr DriveOp op = DriveOp::create_folder;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  const auto segments = drive_path_segments(path);
  std::string parent;
  for (const auto& segment : segments) {
    JsonWriter w;
    w.begin_object().field("@microsoft.graph.conflictBehavior", "fail");
    w.key("folder").begin_object().end_object();
    w.field("name", segment).end_object();
    const std::string body = w.take();
    const std::string address = item_url(parent, "children");
    QUILLORY_TRY_ASSIGN(auto answer, drive_send_authorized(http_, op, AnswerKind::json, [&] {
      auto r = HttpRequest::make("POST", address, body);
      r.headers.emplace_back("Content-Type: application/json");
      return r;
    }));
    // With the behaviour "fail" a name that exists is answered 409, which counts as done and lets
    // the walk go on to the next segment.
    if (answer.status != 409) {
      QUILLORY_TRY(drive_check_status(http_, op, std::move(answer)));
    }
    // parent grows only after its POST, because each folder is created among the children of the
    // one before.
    if (!parent.empty()) parent += '/';
    parent += segment;
  }
  return {};
}

}  // namespace quillory::desktop
