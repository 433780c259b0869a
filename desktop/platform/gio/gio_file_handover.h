// FileHandover on Linux. reveal calls ShowItems of
// org.freedesktop.FileManager1 on the session bus (or on the bus at
// `bus_address`, when given) and, when no file manager answers, opens the
// item's parent folder with the default program for folders. Files open with
// the default program for their content type, found by GIO from the name and
// the first bytes; a file has a program only when its name gives a certain
// type that is not the unknown one.
//
// Threads: any thread that may block; each call makes its own bus connection
// (a reveal is rare, and a private connection cannot be left in use by
// another caller).
#pragma once

#include <optional>
#include <string>

#include "desktop/platform/file_handover.h"

namespace quillory::platform {

class GioFileHandover final : public FileHandover {
 public:
  explicit GioFileHandover(std::optional<std::string> bus_address = std::nullopt)
      : bus_address_(std::move(bus_address)) {}

  std::optional<std::string> reveal(const std::filesystem::path& item) override;
  bool has_program_for(const std::filesystem::path& file) override;
  std::optional<std::string> open_file(const std::filesystem::path& file) override;
  std::optional<std::string> open_folder(const std::filesystem::path& folder) override;

 private:
  std::optional<std::string> show_items(const std::string& uri);
  std::optional<std::string> bus_address_;
};

}  // namespace quillory::platform
