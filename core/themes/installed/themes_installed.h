// The installed themes: one folder per theme in the themes folder, named by
// its id; a package folder (theme.json) is read and validated, a legacy
// folder (theme.css only) has its sheet checked. A listing or a read first
// settles any unfinished theme operation (core/themes/ops/theme_journal.h);
// nothing else here writes. Links and mount points are left out, as the id
// rules in core/themes/ids/theme_ids.h leave them out. Blocking file work.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/themes/package/theme_entry.h"

namespace quillory {

// Never fails: problems become skipped entries, an unlistable folder an empty list.
[[nodiscard]] InstalledThemes themes_list_installed(const std::filesystem::path& themes_dir);

// The entry when the folder passes its inspection, none otherwise.
[[nodiscard]] std::optional<ThemeEntry> theme_entry_read(const std::filesystem::path& themes_dir,
                                                         std::string_view id);

[[nodiscard]] Result<ThemeEntry> theme_folder_inspect(const std::filesystem::path& themes_dir, std::string_view id);

// ocean-mist-2 gives "Ocean Mist 2", a--b gives "A B".
[[nodiscard]] std::string theme_name_from_id(std::string_view id);

}  // namespace quillory
