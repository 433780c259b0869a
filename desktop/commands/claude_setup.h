// The two steps of the Claude set-up that the commands call, apart so they
// can be tried without the running program's own folder.
//
// claude_extension_open: a bundle that is not a regular file answers
// claude_desktop_missing; with a program registered for its type it is
// opened ("opened"), otherwise shown in its folder ("shown"); a failure of
// either is claude_desktop_unopened. claude_code_command_text: the Claude Code
// command line for the bridge beside `executable`, each path quoted for POSIX
// shells (single quotes, a quote inside written '\'').
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/app/accessors.h"
#include "desktop/platform/file_handover.h"

namespace quillory::desktop {

inline constexpr std::string_view kClaudeBundleName = "quillory.mcpb";
inline constexpr std::string_view kClaudeBridgeName = "quillory-mcp";

[[nodiscard]] Answer<std::string> claude_extension_open(const std::filesystem::path& bundle,
                                                        platform::FileHandover* handover);
[[nodiscard]] std::string claude_code_command_text(const std::filesystem::path& executable);

}  // namespace quillory::desktop
