/*
 * Lets a test script and inspect handovers: each opening or revealing call first uses up a planned
 * failure, and only when there is none records its path. One mutex guards all the state, and the
 * lists are handed out as copies.
 */
#include "desktop/platform/headless/headless_file_handover.h"

namespace quillory::platform {

// The caller must hold mutex_; taking it again here would deadlock.
std::optional<std::string> HeadlessFileHandover::take_failure() {
  auto why = std::move(fail_next_);
  // A moved-from optional still counts as holding a value, so without the reset every later call
  // would fail too.
  fail_next_.reset();
  return why;
}

std::optional<std::string> HeadlessFileHandover::reveal(const std::filesystem::path& item) {
  std::lock_guard lock(mutex_);
  if (auto why = take_failure()) return why;
  revealed_.push_back(item);
  return std::nullopt;
}

bool HeadlessFileHandover::has_program_for(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  // The extension includes its dot and the match is case-sensitive: with ".mcpb" registered,
  // "a.mcpb" has a program and "a.MCPB" has none.
  return programs_.contains(file.extension().string());
}

std::optional<std::string> HeadlessFileHandover::open_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  if (auto why = take_failure()) return why;
  opened_.push_back(file);
  return std::nullopt;
}

std::optional<std::string> HeadlessFileHandover::open_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  if (auto why = take_failure()) return why;
  folders_opened_.push_back(folder);
  return std::nullopt;
}

void HeadlessFileHandover::register_program(std::string extension) {
  std::lock_guard lock(mutex_);
  programs_.insert(std::move(extension));
}

void HeadlessFileHandover::fail_next(std::string why) {
  std::lock_guard lock(mutex_);
  fail_next_ = std::move(why);
}

std::vector<std::filesystem::path> HeadlessFileHandover::revealed() const {
  std::lock_guard lock(mutex_);
  return revealed_;
}

std::vector<std::filesystem::path> HeadlessFileHandover::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::filesystem::path> HeadlessFileHandover::folders_opened() const {
  std::lock_guard lock(mutex_);
  return folders_opened_;
}

}  // namespace quillory::platform
