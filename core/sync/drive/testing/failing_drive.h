// FailingDrive: a CloudDrive in front of another that fails exactly one
// operation, the k-th call of any kind counted from when it was armed, with a
// chosen DriveError; for tests only. Every call counts, the failed one too,
// so a test can run a fixed sequence once clean to learn how many calls it
// makes and then fail each of them in turn. It can instead fail every put of
// one file name (a head file, say). A failing write can be made to land on
// the drive first, as a write does whose answer is lost. Thread-safe.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/sync/drive/cloud_drive.h"

namespace quillory::testing {

class FailingDrive final : public CloudDrive {
 public:
  explicit FailingDrive(CloudDrive& inner) : inner_(inner) {}

  DriveResult<std::vector<DriveEntry>> list(std::string_view path) override;
  DriveResult<DriveFile> get(std::string_view path) override;
  DriveResult<std::string> put(std::string_view path, std::string_view content) override;
  DriveResult<std::string> put_if_absent(std::string_view path, std::string_view content) override;
  DriveStatus remove(std::string_view path) override;
  DriveStatus create_folder(std::string_view path) override;
  bool deletes_recycled() override { return inner_.deletes_recycled(); }

  // Counting restarts; call `k` (1-based) answers `error`, without reaching
  // the drive unless it is a write (put, remove, folder creation) and `lands`.
  void fail_call(std::size_t k, DriveError error, bool lands = false);
  // Counting restarts; every put whose path ends in "/" + `name` answers
  // `error`, having first written the file when `lands`.
  void fail_puts_of(std::string name, DriveError error, bool lands);
  // Counting restarts; nothing fails.
  void pass_all();
  // Calls made since the last arming.
  [[nodiscard]] std::size_t calls() const;

 private:
  struct Failure {
    DriveError error;
    bool lands = false;
  };
  // Counts the call; its failure when it is the one to fail, or a put to the
  // armed file name.
  std::optional<Failure> enter(std::string_view put_path = {});

  CloudDrive& inner_;
  mutable std::mutex mutex_;
  std::size_t calls_ = 0;
  std::optional<std::size_t> fail_at_;
  DriveError error_;
  std::optional<std::string> failing_name_;
  bool lands_ = false;
};

}  // namespace quillory::testing
