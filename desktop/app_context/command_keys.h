// The command keys each window may call, as lists: the program's commands by
// window, and the shell's commands ("plugin:" + plug-in + "|" + command) that
// only the main window may call. `CommandAuthority` resolves them into its
// table; nothing else should read these lists. Constants; any thread.
#pragma once

#include <span>
#include <string_view>

namespace quillory::app_context {

// Keys that both windows may call (the two event keys among them).
[[nodiscard]] std::span<const std::string_view> keys_for_both_windows();
// The Pop window's own commands, which the main window may not call.
[[nodiscard]] std::span<const std::string_view> keys_for_pop_only();
// The program's commands that only the main window may call.
[[nodiscard]] std::span<const std::string_view> program_keys_for_main_only();
// The shell's commands that only the main window may call, full keys.
[[nodiscard]] std::span<const std::string_view> shell_keys_for_main_only();

// The one key that carries a scope.
inline constexpr std::string_view kOpenUrlKey = "plugin:opener|open_url";

}  // namespace quillory::app_context
