// The rule for every file-system path the program takes from the page or the
// command line: it must be absolute (no empty, relative or NUL-carrying
// text), is made canonical without touching the disk ("." and ".." resolved,
// separators unified), and must not lie in the kernel's device and process
// namespaces (/dev, /proc, /sys), which hold no user files. A refusal
// carries no message; the caller answers its own error. Pure; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillory::desktop {

[[nodiscard]] std::optional<std::filesystem::path> check_user_path(std::string_view path);
// The namespace rule alone, for a caller that already holds an absolute path.
[[nodiscard]] bool user_path_kind_ok(const std::filesystem::path& absolute);

}  // namespace quillory::desktop
