// Where a rich export may be saved: the save dialog's answer as a local path
// (a file URL only without a host or with "localhost"), its folder accepted
// by check_user_path (the file itself need not exist yet) and its name
// carrying the format as its extension, in any letter case.
//
// Pure apart from resolving the folder; any thread that may block.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillory::desktop {

// The extension of a file name: the text after its last "."; none when there
// is no "." or the name begins with its only one.
[[nodiscard]] std::optional<std::string_view> export_name_extension(std::string_view name);

// The path to save at, or none (export_path) for any refusal.
[[nodiscard]] std::optional<std::filesystem::path> rich_export_destination(std::string_view answer,
                                                                           std::string_view format);

}  // namespace quillory::desktop
