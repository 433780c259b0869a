// FolderDrive: a CloudDrive over a local folder, for tests only.
//
// Each drive object stands for one PC's client: several objects over one
// folder are several PCs sharing a drive. A file is written to a temporary
// name beside it and renamed, so a reader never sees half a file;
// put_if_absent links the finished file into place, so of two racing writers
// exactly one wins. A file's tag is the SHA-256 hex of its content.
//
// Test hooks, per drive object: fail an operation (by kind, path, n-th
// matching call) with any DriveError; answer other bytes from get (truncated,
// damaged, hostile); show a file twice in a listing; and a log of every call.
// Paths with "." or ".." segments are refused as failed. Thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sync/drive/cloud_drive.h"

namespace quillory::testing {

// Which calls a fault hits: every call, or those of one operation and/or one
// path (normalised, as "a/b"); with `nth`, only the n-th such call (1-based).
struct DriveFault {
  std::optional<DriveOp> op{};
  std::optional<std::string> path{};
  std::optional<std::size_t> nth{};
  DriveError error;
};

struct DriveCall {
  DriveOp op;
  std::string path;
  bool operator==(const DriveCall&) const = default;
};

class FolderDrive final : public CloudDrive {
 public:
  explicit FolderDrive(std::filesystem::path root);

  DriveResult<std::vector<DriveEntry>> list(std::string_view path) override;
  DriveResult<DriveFile> get(std::string_view path) override;
  DriveResult<std::string> put(std::string_view path, std::string_view content) override;
  DriveResult<std::string> put_if_absent(std::string_view path, std::string_view content) override;
  DriveStatus remove(std::string_view path) override;
  DriveStatus create_folder(std::string_view path) override;
  bool deletes_recycled() override { return false; }

  void fail(DriveFault fault);
  void clear_faults();
  // get of `path` answers these bytes (whether or not a file stands there).
  void replace_get(std::string path, std::string bytes);
  // Listing `folder` shows its file `name` twice.
  void duplicate_in_listing(std::string folder, std::string name);

  [[nodiscard]] std::vector<DriveCall> calls() const;
  [[nodiscard]] std::size_t count(DriveOp op) const;
  void clear_calls();

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

 private:
  struct ArmedFault {
    DriveFault fault;
    std::size_t seen = 0;
  };

  // Logs the call and answers the fault it hits, if any.
  std::optional<DriveError> enter(DriveOp op, const std::string& path);
  DriveResult<std::string> write(std::string_view path, std::string_view content, bool only_if_absent);

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<ArmedFault> faults_;
  std::map<std::string, std::string> replaced_;
  std::vector<std::pair<std::string, std::string>> doubled_;
  std::vector<DriveCall> calls_;
};

}  // namespace quillory::testing
