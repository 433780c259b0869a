// The saved size and place of the program's windows: our own JSON file
// ".window-state.json" in the folder named by the application identifier
// under the user's data folder, one object per window label:
//   {"main":{"x":10,"y":20,"width":1180,"height":760,"maximized":false,"fullscreen":false}}
//
// Reading is forgiving: a missing, empty, damaged, oversized (over 64 KiB) or
// wrongly typed file, or an entry whose numbers leave the 32-bit ranges,
// counts as no saved state for that window. Writing replaces the one entry
// (other labels kept), goes to a temporary file that is then renamed over the
// old one, and never writes the Pop window, whose place is never kept.
// Threads: any thread; callers serialise their own writes.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

// <$XDG_DATA_HOME or ~/.local/share>/<application id>/.window-state.json; none without a home.
[[nodiscard]] std::optional<std::filesystem::path> window_state_path(std::string_view application_id);

[[nodiscard]] std::optional<platform::WindowPlace> window_state_read(const std::filesystem::path& file,
                                                                     std::string_view label);
// The error text names what failed.
[[nodiscard]] std::expected<void, std::string> window_state_write(const std::filesystem::path& file,
                                                                  std::string_view label,
                                                                  const platform::WindowPlace& place);

}  // namespace quillory::desktop
