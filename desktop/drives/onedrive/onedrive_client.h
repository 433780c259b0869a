// OneDriveClient: the CloudDrive of a user's OneDrive, through Microsoft
// Graph v1.0, inside the drive's app root.
//
// Items are addressed by path (each segment percent-encoded), so the client
// keeps no cache. Writes of at most 4 MiB are one PUT; larger ones go through
// an upload session in pieces of 10 MiB, each starting where the session's
// nextExpectedRanges says (chunked_upload.h). The tag is the item's cTag. delete
// asks for a permanent deletion first; once the drive refuses one, this client
// sends its deletions to the recycle bin for the rest of its life and
// deletes_recycled() answers true.
//
//   OneDriveClient drive(tokens, key, OneDriveSettings{});
//   auto file = drive.get("devices/abc/shared.json");
//
// Every operation blocks the calling thread (a plain thread: on a thread of
// the async runtime or its pool it is refused and sends nothing). A path with
// a "." or ".." segment names nothing. Safe from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sync/drive/cloud_drive.h"
#include "desktop/drives/http/answer_records.h"
#include "desktop/drives/http/drive_http.h"
#include "desktop/drives/http/chunked_upload.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogOneDrive = "quillory_desktop_lib::drives::onedrive";

struct OneDriveSettings {
  std::string api_base = "https://graph.microsoft.com/v1.0";  // no trailing slash
  std::uint64_t page_size = 1000;
  std::size_t simple_upload_limit = 4'194'304;
  std::size_t piece_size = 10'485'760;
  DriveHttpSettings http{};
};

class OneDriveClient : public CloudDrive {
 public:
  OneDriveClient(std::shared_ptr<AccessTokens> tokens, std::string key, OneDriveSettings settings);

  DriveResult<std::vector<DriveEntry>> list(std::string_view path) override;
  DriveResult<DriveFile> get(std::string_view path) override;
  DriveResult<std::string> put(std::string_view path, std::string_view content) override;
  DriveResult<std::string> put_if_absent(std::string_view path, std::string_view content) override;
  DriveStatus remove(std::string_view path) override;
  DriveStatus create_folder(std::string_view path) override;
  bool deletes_recycled() override { return deletes_recycled_.load(); }

  // The item's address by path, with an optional suffix segment.
  [[nodiscard]] std::string item_url(std::string_view path, std::optional<std::string_view> suffix = {}) const;
  [[nodiscard]] std::string item_id_url(std::string_view id) const;
  // Scheme, host and port equal to the base's.
  [[nodiscard]] bool same_origin(std::string_view link) const;

 private:
  [[nodiscard]] DriveResult<OneDriveItem> lookup_item(DriveOp op, std::string_view path) const;
  [[nodiscard]] DriveResult<OneDriveItem> read_item_answer(DriveOp op, HttpAnswer answer) const;
  [[nodiscard]] DriveResult<std::string> write(std::string_view path, std::string_view bytes, DriveOp op);
  [[nodiscard]] DriveResult<std::string> upload_large(std::string_view path, std::string_view bytes,
                                                      std::string_view behaviour, DriveOp op);
  [[nodiscard]] DriveResult<std::string> open_session(std::string_view path, std::string_view behaviour, DriveOp op);
  [[nodiscard]] DriveResult<std::string> stored_tag(DriveOp op, HttpAnswer answer) const;

  DriveHttp http_;
  OneDriveSettings settings_;
  std::atomic<bool> deletes_recycled_{false};
};

// What an upload session's answer says: a 202 (or a 200 to the status
// request) with nextExpectedRanges goes on from the first range's start;
// anything else ends the session.
[[nodiscard]] UploadProgress onedrive_upload_progress(const HttpAnswer& answer);

}  // namespace quillory::desktop
