// The drive that fails its k-th call, or every put of one file name.
#include "core/sync/drive/testing/failing_drive.h"

namespace quillory::testing {

namespace {

// Whether the path names the file `name` ("…/name").
bool names_file(std::string_view path, const std::string& name) {
  // The path must be strictly longer than the name, so the index of the character before it can't
  // wrap below zero. With the name "head", "a/head" matches, while a bare "head" and "a/xhead"
  // don't.
  return path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/';
}

}  // namespace

// Runs before the inner drive is touched and gives the lock back on return, so the inner call is
// made outside it. Calls other than the two puts pass an empty path, which matches no name.
std::optional<FailingDrive::Failure> FailingDrive::enter(std::string_view put_path) {
  std::lock_guard lock(mutex_);
  // Counted before the comparison, which makes k 1-based. The count only grows until the next
  // arming, so call k fails once and k = 0 hits nothing.
  ++calls_;
  const bool failing = (fail_at_ && *fail_at_ == calls_) || (failing_name_ && names_file(put_path, *failing_name_));
  // The error is copied, not moved out: a name fault may have to answer it many times.
  if (failing) return Failure{error_, lands_};
  return std::nullopt;
}

void FailingDrive::fail_call(std::size_t k, DriveError error, bool lands) {
  std::lock_guard lock(mutex_);
  calls_ = 0;
  fail_at_ = k;
  // Arming by call and arming by name exclude each other, so each clears the other.
  failing_name_.reset();
  error_ = std::move(error);
  lands_ = lands;
}

void FailingDrive::fail_puts_of(std::string name, DriveError error, bool lands) {
  std::lock_guard lock(mutex_);
  calls_ = 0;
  fail_at_.reset();
  failing_name_ = std::move(name);
  error_ = std::move(error);
  lands_ = lands;
}

void FailingDrive::pass_all() {
  std::lock_guard lock(mutex_);
  calls_ = 0;
  fail_at_.reset();
  failing_name_.reset();
}

std::size_t FailingDrive::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

DriveResult<std::vector<DriveEntry>> FailingDrive::list(std::string_view path) {
  if (auto f = enter()) return std::unexpected(std::move(f->error));
  return inner_.list(path);
}

DriveResult<DriveFile> FailingDrive::get(std::string_view path) {
  if (auto f = enter()) return std::unexpected(std::move(f->error));
  return inner_.get(path);
}

DriveResult<std::string> FailingDrive::put(std::string_view path, std::string_view content) {
  if (auto f = enter(path)) {
    // The inner result is dropped: the caller gets the armed error even when this write succeeds.
    if (f->lands) (void)inner_.put(path, content);
    return std::unexpected(std::move(f->error));
  }
  return inner_.put(path, content);
}

DriveResult<std::string> FailingDrive::put_if_absent(std::string_view path, std::string_view content) {
  if (auto f = enter(path)) {
    if (f->lands) (void)inner_.put_if_absent(path, content);
    return std::unexpected(std::move(f->error));
  }
  return inner_.put_if_absent(path, content);
}

DriveStatus FailingDrive::remove(std::string_view path) {
  if (auto f = enter()) {
    if (f->lands) (void)inner_.remove(path);
    return std::unexpected(std::move(f->error));
  }
  return inner_.remove(path);
}

DriveStatus FailingDrive::create_folder(std::string_view path) {
  if (auto f = enter()) {
    if (f->lands) (void)inner_.create_folder(path);
    return std::unexpected(std::move(f->error));
  }
  return inner_.create_folder(path);
}

}  // namespace quillory::testing
