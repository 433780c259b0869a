/*
 * Lists, reads, deletes and writes the files of a Google Drive by path. Listing, reading and
 * deleting first refuse a thread that must not block and a path with dot segments, then turn the
 * path into Drive ids through the folder walk or path resolution, and after that send their
 * requests through http_. Both put variants hand over to one shared write, told apart by the
 * operation they pass.
 */
#include "desktop/drives/google/google_drive_client.h"

#include <unordered_set>

#include "core/errors/try.h"
#include "desktop/drives/http/drive_text.h"

namespace quillory::desktop {

namespace {

// Derives loopback_http from the API base and overwrites whatever the caller put there, so the
// transport rule cannot disagree with the address in use.
GoogleDriveSettings with_transport_rule(GoogleDriveSettings s) {
  s.http.loopback_http = is_loopback_http_base(s.api_base);
  return s;
}

std::vector<DriveEntry> entries_from_files(const std::vector<GoogleItem>& items) {
  std::vector<DriveEntry> out;
  std::unordered_set<std::string> folder_names;
  for (const auto& item : items) {
    if (item.is_folder()) {
      // A repeated folder name is dropped because a path names the folders of one name together;
      // files of one name each keep an entry.
      if (!folder_names.insert(item.name).second) continue;
      out.push_back(DriveEntry{.name = item.name, .tag = {}, .size = 0, .folder = true});
    } else {
      // A missing size, or one that does not read as a decimal number, is listed as 0 instead of
      // failing the listing.
      const auto size = item.size ? decimal_number(*item.size) : std::nullopt;
      out.push_back(DriveEntry{.name = item.name, .tag = item.md5_checksum, .size = size.value_or(0), .folder = false});
    }
  }
  return out;
}

}  // namespace

// http_ is declared before settings_, so it is built from a copy before the second call moves the
// settings away; folders_ comes last and reads the finished settings_.
GoogleDriveClient::GoogleDriveClient(std::shared_ptr<AccessTokens> tokens, std::string key,
                                     GoogleDriveSettings settings)
    : http_(DriveProvider::google_drive, std::move(tokens), std::move(key), with_transport_rule(settings).http),
      settings_(with_transport_rule(std::move(settings))), folders_(settings_.folder_ttl) {}

DriveResult<std::vector<DriveEntry>> GoogleDriveClient::list(std::string_view path) {
  constexpr DriveOp op = DriveOp::list;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  QUILLORY_TRY_ASSIGN(auto folders, folder_walk(drive_path_segments(path), op, false, true));
  if (folders.empty()) return std::unexpected(not_found_clearing_folders());
  QUILLORY_TRY_ASSIGN(auto items, query_children(folders, nullptr, ChildKind::any, op));
  return entries_from_files(items);
}

DriveResult<DriveFile> GoogleDriveClient::get(std::string_view path) {
  constexpr DriveOp op = DriveOp::get;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  QUILLORY_TRY_ASSIGN(auto resolved, resolve_path(path, op, true));
  if (resolved.files.empty()) return std::unexpected(DriveError::not_found());
  const GoogleItem& file = resolved.files.front();
  const std::string address = files_address() + "/" + drive_percent_encode(file.id) + "?alt=media";
  QUILLORY_TRY_ASSIGN(auto answer,
                      drive_send_authorized(http_, op, AnswerKind::content,
                                            [&] { return HttpRequest::make("GET", address); }));
  QUILLORY_TRY_ASSIGN(auto ok, drive_check_status(http_, op, std::move(answer)));
  return DriveFile{.bytes = std::move(ok.body), .tag = file.md5_checksum};
}

DriveStatus GoogleDriveClient::remove(std::string_view path) {
  constexpr DriveOp op = DriveOp::remove;
  if (auto refused = drive_refused_here(http_, op)) return std::unexpected(*refused);
  if (has_dot_segment(path)) return std::unexpected(DriveError::not_found());
  QUILLORY_TRY_ASSIGN(auto resolved, resolve_path(path, op, false));
  if (resolved.files.empty()) return std::unexpected(DriveError::not_found());
  for (const auto& file : resolved.files) {
    const std::string address = files_address() + "/" + drive_percent_encode(file.id);
    QUILLORY_TRY_ASSIGN(auto answer,
                        drive_send_authorized(http_, op, AnswerKind::json,
                                              [&] { return HttpRequest::make("DELETE", address); }));
    // A file already gone counts as deleted. Another failure returns from the loop, which leaves
    // the later files in place and skips the drop below, so a repeated delete can still use the
    // recorded ids.
    if (answer.status == 404) continue;
    QUILLORY_TRY(drive_check_status(http_, op, std::move(answer)));
  }
  file_ids_.drop(path);
  return {};
}

DriveResult<std::string> GoogleDriveClient::put(std::string_view path, std::string_view content) {
  return write(path, content, DriveOp::put);
}

DriveResult<std::string> GoogleDriveClient::put_if_absent(std::string_view path, std::string_view content) {
  return write(path, content, DriveOp::put_if_absent);
}

}  // namespace quillory::desktop
