// GoogleDriveClient: the CloudDrive of a user's Google Drive (Drive v3).
//
// The app folder is a folder named "Quillory" directly under My Drive; each
// path segment but the last is a real Drive folder, the last the file's exact
// name. Drive allows several items of one name: a listing answers every file
// and the first folder of a name, get answers the newest file, delete removes
// them all, put replaces the newest, and a missing folder is made under the
// oldest folder of a name. Writes of at most 5 MiB are one request; larger
// ones go through a resumable session in pieces of 8 MiB, each starting where
// the session says it holds the bytes up to (chunked_upload.h). The tag is
// Drive's md5Checksum.
//
//   GoogleDriveClient drive(tokens, key, GoogleDriveSettings{.api_base = "https://www.googleapis.com"});
//   auto entries = drive.list("stacks");
//
// Every operation blocks the calling thread (a plain thread: on a thread of
// the async runtime or its pool it is refused and sends nothing). A path with
// a "." or ".." segment names nothing. Caches are locked, so one client may
// serve several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sync/drive/cloud_drive.h"
#include "desktop/drives/google/google_caches.h"
#include "desktop/drives/http/drive_http.h"
#include "desktop/drives/http/chunked_upload.h"

namespace quillory::desktop {

struct GoogleDriveSettings {
  std::string api_base = "https://www.googleapis.com";  // no trailing slash
  std::chrono::milliseconds folder_ttl{60'000};
  std::uint64_t page_size = 1000;
  std::size_t single_request_limit = 5'242'880;
  std::size_t piece_size = 8'388'608;
  DriveHttpSettings http{};
};

class GoogleDriveClient : public CloudDrive {
 public:
  GoogleDriveClient(std::shared_ptr<AccessTokens> tokens, std::string key, GoogleDriveSettings settings);

  DriveResult<std::vector<DriveEntry>> list(std::string_view path) override;
  DriveResult<DriveFile> get(std::string_view path) override;
  DriveResult<std::string> put(std::string_view path, std::string_view content) override;
  DriveResult<std::string> put_if_absent(std::string_view path, std::string_view content) override;
  DriveStatus remove(std::string_view path) override;
  DriveStatus create_folder(std::string_view path) override;
  bool deletes_recycled() override { return false; }

  // The paged search: every item of every page of `query`.
  [[nodiscard]] DriveResult<std::vector<GoogleItem>> list_query(std::string_view query, DriveOp op) const;

 private:
  enum class ChildKind : std::uint8_t { folders, files, any };
  struct Resolved {
    std::vector<GoogleItem> folders;
    std::vector<GoogleItem> files;
  };

  [[nodiscard]] DriveResult<std::vector<GoogleItem>> query_children(const std::vector<GoogleItem>& parents,
                                                                    const std::string* name, ChildKind kind,
                                                                    DriveOp op) const;
  [[nodiscard]] DriveResult<std::vector<GoogleItem>> folder_walk(const std::vector<std::string>& segments, DriveOp op,
                                                                 bool create, bool use_cache);
  [[nodiscard]] DriveResult<GoogleItem> make_folder(const std::string& parent, const std::string& name, DriveOp op);
  [[nodiscard]] DriveResult<Resolved> resolve_path(std::string_view path, DriveOp op, bool use_cache);
  [[nodiscard]] DriveResult<std::string> write(std::string_view path, std::string_view bytes, DriveOp op);
  [[nodiscard]] DriveResult<std::pair<std::string, std::string>> upload_resumable(const std::string& method,
                                                                                   const std::string& address,
                                                                                   std::string_view name,
                                                                                   std::string_view bytes,
                                                                                   const std::string& metadata,
                                                                                   DriveOp op);
  [[nodiscard]] DriveResult<std::string> open_session(const std::string& method, const std::string& address,
                                                      std::string_view name, std::size_t total,
                                                      const std::string& metadata, DriveOp op);
  [[nodiscard]] DriveResult<HttpAnswer> send_pieces(const std::string& session, std::string_view bytes,
                                                    DriveOp op) const;
  [[nodiscard]] DriveResult<std::pair<std::string, std::string>> read_file_answer(DriveOp op, HttpAnswer answer) const;
  [[nodiscard]] DriveError not_found_clearing_folders();
  [[nodiscard]] std::string files_address() const { return settings_.api_base + "/drive/v3/files"; }
  [[nodiscard]] std::string uploads_address() const { return settings_.api_base + "/upload/drive/v3/files"; }

  DriveHttp http_;
  GoogleDriveSettings settings_;
  FileIdCache file_ids_;
  FolderCache folders_;
};

// The multipart body of a new small file: (Content-Type value, body), with a
// fresh boundary "quillory-" + 32 lower-case hex digits.
[[nodiscard]] std::pair<std::string, std::string> google_multipart_body(std::string_view metadata,
                                                                        std::string_view content_type,
                                                                        std::string_view bytes);
// What a resumable session's answer says: a 308 goes on from the byte after
// its Range ("bytes=0-N"; none: from 0), anything else ends the session.
[[nodiscard]] UploadProgress google_upload_progress(const HttpAnswer& answer);
// "application/json" when the name ends in ".json", else "application/octet-stream".
[[nodiscard]] std::string_view google_content_type(std::string_view name);

}  // namespace quillory::desktop
