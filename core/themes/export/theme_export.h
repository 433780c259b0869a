// Saving a theme (installed, or one of the 22 built-ins through its portable
// copy) as a theme ZIP file. The theme is read and the ZIP built under the
// themes folder's operation lock; the destination, which may never lie inside
// the themes folder, is then written through a temporary file created
// O_EXCL|O_NOFOLLOW beside it, synced and renamed over it, the folder synced.
// A failed export leaves the destination as it was. Blocking file work.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

inline constexpr std::size_t kThemePreviewMaxBytes = 2097152;

// The theme checked whole and built as ZIP bytes, before any destination
// is asked for, so that a theme that cannot be exported is refused first.
[[nodiscard]] Result<std::string> core_theme_export_zip(const std::filesystem::path& themes_dir, std::string_view id,
                                                      const std::optional<std::string>& preview_png);

// Writes ZIP bytes that core_theme_export_zip built to the destination.
[[nodiscard]] Status core_theme_export_write(const std::filesystem::path& themes_dir, const std::string& zip,
                                             const std::filesystem::path& destination);

// Both steps in turn.
[[nodiscard]] Status core_theme_export(const std::filesystem::path& themes_dir, std::string_view id,
                                       const std::filesystem::path& destination,
                                       const std::optional<std::string>& preview_png);

}  // namespace quillory
