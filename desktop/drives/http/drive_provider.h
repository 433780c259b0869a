// The two drive providers and the names log lines and messages give them.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillory::desktop {

enum class DriveProvider : std::uint8_t { google_drive, onedrive };

[[nodiscard]] constexpr std::string_view drive_provider_name(DriveProvider p) {
  return p == DriveProvider::google_drive ? "Google Drive" : "OneDrive";
}

}  // namespace quillory::desktop
