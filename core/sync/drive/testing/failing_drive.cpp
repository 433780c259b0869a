// The drive that fails its k-th call.
#include "core/sync/drive/testing/failing_drive.h"

namespace quillory::testing {

std::optional<DriveError> FailingDrive::enter() {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (fail_at_ && *fail_at_ == calls_) return error_;
  return std::nullopt;
}

void FailingDrive::fail_call(std::size_t k, DriveError error) {
  std::lock_guard lock(mutex_);
  calls_ = 0;
  fail_at_ = k;
  error_ = std::move(error);
}

void FailingDrive::pass_all() {
  std::lock_guard lock(mutex_);
  calls_ = 0;
  fail_at_.reset();
}

std::size_t FailingDrive::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

DriveResult<std::vector<DriveEntry>> FailingDrive::list(std::string_view path) {
  if (auto e = enter()) return std::unexpected(std::move(*e));
  return inner_.list(path);
}

DriveResult<DriveFile> FailingDrive::get(std::string_view path) {
  if (auto e = enter()) return std::unexpected(std::move(*e));
  return inner_.get(path);
}

DriveResult<std::string> FailingDrive::put(std::string_view path, std::string_view content) {
  if (auto e = enter()) return std::unexpected(std::move(*e));
  return inner_.put(path, content);
}

DriveResult<std::string> FailingDrive::put_if_absent(std::string_view path, std::string_view content) {
  if (auto e = enter()) return std::unexpected(std::move(*e));
  return inner_.put_if_absent(path, content);
}

DriveStatus FailingDrive::remove(std::string_view path) {
  if (auto e = enter()) return std::unexpected(std::move(*e));
  return inner_.remove(path);
}

DriveStatus FailingDrive::create_folder(std::string_view path) {
  if (auto e = enter()) return std::unexpected(std::move(*e));
  return inner_.create_folder(path);
}

}  // namespace quillory::testing
