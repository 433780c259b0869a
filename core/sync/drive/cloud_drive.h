// CloudDrive: the one interface through which sync reaches a cloud drive, with
// its listing entry, its operation names and its error.
//
// Paths are relative to the program's own folder on the drive, segments
// joined by "/"; empty segments are ignored, so "" names the app folder.
// Every operation blocks the calling thread until the drive has answered, and
// answers its result or one DriveError; nothing is thrown across it. Drives
// take their own locks: a drive may be shared by reference between threads,
// though the sync worker is its one caller in practice.
//
//   auto bytes = drive.get("devices/" + id + "/shared.json");
//   if (!bytes && bytes.error().kind == DriveErrorKind::not_found) ...  // no file
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// The operation on whose behalf a request runs, as log lines and errors name it.
enum class DriveOp : std::uint8_t { list, get, put, put_if_absent, remove, create_folder };

[[nodiscard]] std::string_view drive_op_name(DriveOp op);

// The drive clients make the first eight kinds; the sync cycle makes the last two.
// listing_too_long: a listing passed the bounds a listing keeps (entries,
// pages, a page already read) and was given up, as a failed read is.
enum class DriveErrorKind : std::uint8_t {
  offline,
  rate_limited,
  not_found,
  conflict,
  too_large,
  sign_in_refused,
  failed,
  listing_too_long,
  copied_store,
  too_new,
};

struct DriveError {
  DriveErrorKind kind = DriveErrorKind::failed;
  std::chrono::seconds wait{};  // rate_limited: the drive's own request for a pause
  std::string message;          // failed, listing_too_long: "{provider}: {op} failed"

  static DriveError offline() { return {DriveErrorKind::offline, {}, {}}; }
  static DriveError rate_limited(std::chrono::seconds wait) { return {DriveErrorKind::rate_limited, wait, {}}; }
  static DriveError not_found() { return {DriveErrorKind::not_found, {}, {}}; }
  static DriveError conflict() { return {DriveErrorKind::conflict, {}, {}}; }
  static DriveError too_large() { return {DriveErrorKind::too_large, {}, {}}; }
  static DriveError sign_in_refused() { return {DriveErrorKind::sign_in_refused, {}, {}}; }
  static DriveError failed(std::string message) { return {DriveErrorKind::failed, {}, std::move(message)}; }
  static DriveError listing_too_long(std::string message) {
    return {DriveErrorKind::listing_too_long, {}, std::move(message)};
  }
  static DriveError copied_store() { return {DriveErrorKind::copied_store, {}, {}}; }
  static DriveError too_new() { return {DriveErrorKind::too_new, {}, {}}; }

  [[nodiscard]] bool is_not_found() const { return kind == DriveErrorKind::not_found; }
  bool operator==(const DriveError&) const = default;
};

// The words a log line uses for the error: "offline", "rate limited", "not
// found", "a conflict", "too large", "the sign-in was refused", "the drive
// failed", "a listing too long to read", "a copied store", "needs a newer
// Quillory".
[[nodiscard]] std::string_view drive_error_words(const DriveError& error);

template <class T>
using DriveResult = std::expected<T, DriveError>;
using DriveStatus = std::expected<void, DriveError>;

// One entry of a folder listing. `tag` changes whenever the file's content
// does (empty for a folder); `size` is 0 for a folder.
struct DriveEntry {
  std::string name{};
  std::string tag{};
  std::uint64_t size = 0;
  bool folder = false;
  bool operator==(const DriveEntry&) const = default;
};

// The largest file the program puts on a drive: a note file at its largest
// (a sealed note with its pictures inside it, which syncing sealed notes
// uploads); every other file it writes is smaller. A drive's answer to get
// may be this large, and no file of the program's is larger.
inline constexpr std::size_t kDriveFileMaxBytes = 268'435'456;

// A file's whole content and its tag.
struct DriveFile {
  std::string bytes;
  std::string tag{};
};

class CloudDrive {
 public:
  virtual ~CloudDrive() = default;

  // Every entry directly inside the folder; not_found when the folder is missing.
  [[nodiscard]] virtual DriveResult<std::vector<DriveEntry>> list(std::string_view path) = 0;
  // not_found when no file stands at the path.
  [[nodiscard]] virtual DriveResult<DriveFile> get(std::string_view path) = 0;
  // Writes (or replaces) the file; not_found when a folder on the path is missing. Answers the tag.
  [[nodiscard]] virtual DriveResult<std::string> put(std::string_view path, std::string_view content) = 0;
  // As put, but conflict (the file unchanged) when one already stands there.
  [[nodiscard]] virtual DriveResult<std::string> put_if_absent(std::string_view path, std::string_view content) = 0;
  // not_found when nothing stands at the path.
  [[nodiscard]] virtual DriveStatus remove(std::string_view path) = 0;
  // Makes every missing folder along the path; existing ones are success.
  [[nodiscard]] virtual DriveStatus create_folder(std::string_view path) = 0;
  // True once deletions go to the drive's recycle bin; sends nothing.
  [[nodiscard]] virtual bool deletes_recycled() = 0;
};

}  // namespace quillory
