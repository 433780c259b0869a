// Installing, replacing and removing theme packages in the themes folder, each
// in one journaled transaction under the operation lock, so that a crash
// leaves the old theme or the new one. A package is written into a stage
// folder, the journal is recorded, the installed theme (if any) is renamed to
// the backup and the stage to the target; the backup and the journal go last.
// Blocking file work: call from a worker. Each failure is one user sentence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/io/unflushed_folder.h"
#include "core/themes/package/theme_entry.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

// The installed theme's entry; under keep_both its id may be a new one.
// Both operations answer by what the renames did; `unflushed` (when given)
// gets the themes folder for each rename whose flush failed after it.
[[nodiscard]] Result<ThemeEntry> core_theme_install(const std::filesystem::path& themes_dir, ThemePackage package,
                                                    ThemeCollisionPolicy policy,
                                                    UnflushedFolders* unflushed = nullptr);

[[nodiscard]] Status core_theme_remove(const std::filesystem::path& themes_dir, std::string_view id,
                                       UnflushedFolders* unflushed = nullptr);

// "<id>-2", "<id>-3", ... cut to 40 bytes: the first that is neither reserved
// nor present in the themes folder.
[[nodiscard]] Result<std::string> theme_copy_id(const std::filesystem::path& themes_dir, std::string_view id);

// The package under a new id: its style sheet and "--font-" token values
// rewritten from the old id to the new one.
[[nodiscard]] Result<ThemePackage> theme_package_rename(ThemePackage package, std::string_view new_id);

}  // namespace quillory
