// A file handover that starts nothing: it records what was revealed and
// opened (files and folders), answers from a set of file extensions that "have a program", and
// fails the next call when asked.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/platform/file_handover.h"

namespace quillory::platform {

class HeadlessFileHandover final : public FileHandover {
 public:
  std::optional<std::string> reveal(const std::filesystem::path& item) override;
  bool has_program_for(const std::filesystem::path& file) override;
  std::optional<std::string> open_file(const std::filesystem::path& file) override;
  std::optional<std::string> open_folder(const std::filesystem::path& folder) override;

  void register_program(std::string extension);  // e.g. ".mcpb"
  void fail_next(std::string why);
  [[nodiscard]] std::vector<std::filesystem::path> revealed() const;
  [[nodiscard]] std::vector<std::filesystem::path> opened() const;
  [[nodiscard]] std::vector<std::filesystem::path> folders_opened() const;

 private:
  std::optional<std::string> take_failure();
  mutable std::mutex mutex_;
  std::set<std::string> programs_;
  std::optional<std::string> fail_next_;
  std::vector<std::filesystem::path> revealed_;
  std::vector<std::filesystem::path> opened_;
  std::vector<std::filesystem::path> folders_opened_;
};

}  // namespace quillory::platform
