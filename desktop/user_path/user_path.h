// The checks every file path from the page passes before a file is touched.
//
//   auto path = check_user_path(text);             // none: refused
//   auto bytes = read_user_file(text, 16 << 20);    // the file's bytes, or why not
//   auto shown = reveal_path_check(text);          // the path to show, or none
//
// check_user_path accepts only a text that is an absolute path without NUL or
// other control characters, of at most 4,096 bytes, whose lexical form ("."
// and ".." taken out, repeated and trailing slashes dropped, without touching
// the disk) resolves with realpath (so it exists), and that lies, as given, in
// that form and resolved, outside /dev, /proc, /sys and /run; it answers the
// lexical form, so a folder under a linked parent keeps the name the user
// chose. A caller that compares or opens where links lead resolves the answer
// itself (check_user_path_resolved does both at once). The user's own
// file mounts under /run are not system folders: the network shares the
// desktop mounts (/run/user/UID/gvfs), the document portal's files
// (/run/user/UID/doc) and removable drives (/run/media/USER). The callers
// decide what a refusal is called.
//
// read_user_file opens the path resolved through its links with O_NOFOLLOW | O_NONBLOCK | O_NOCTTY (a link
// put in its place after the check, or a FIFO, cannot hang or redirect the
// read), checks on the open descriptor with fstat that it is a regular file
// of at most `max_bytes`, and reads it whole.
//
// reveal_path_check takes what check_user_path takes, without the C1 controls
// U+0080 to U+009F either, and only when it names an existing regular file or
// folder; it answers the path resolved through its links.
//
// path_has_txt_extension: the file name's extension is "txt" in any ASCII case
// (a name that only begins with its one dot, such as ".txt", has none).
//
// Threads: no shared state; any thread that may block on the file system.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quillory::desktop {

inline constexpr std::size_t kUserPathMaxBytes = 4096;

[[nodiscard]] std::optional<std::filesystem::path> check_user_path(std::string_view text);

// check_user_path's answer resolved through every link (checked again, as a
// link may change between the two looks).
[[nodiscard]] std::optional<std::filesystem::path> check_user_path_resolved(std::string_view text);

// Whether the text keeps check_user_path's rules on the text itself (absolute,
// no control character, its length, no system folder), before anything is
// resolved: a caller that asks whether the path exists first refuses a bad
// text as a bad path.
[[nodiscard]] bool user_path_text_allowed(std::string_view text);

// Whether `path` lies in a folder check_user_path refuses, for the user `uid`
// named `user` (the rule itself, apart from the running user).
[[nodiscard]] bool user_path_in_system_folder(std::string_view path, uid_t uid, std::string_view user);

[[nodiscard]] bool path_has_txt_extension(const std::filesystem::path& path);

enum class UserFileRefusal : std::uint8_t {
  path,         // check_user_path refused the text
  not_regular,  // a folder, a device, a FIFO, a link swapped in after the check
  too_large,    // more than the caller's cap
  unreadable,   // opening or reading failed
};

[[nodiscard]] std::expected<std::string, UserFileRefusal> read_user_file(std::string_view text,
                                                                        std::uint64_t max_bytes);

[[nodiscard]] std::optional<std::filesystem::path> reveal_path_check(std::string_view text);

}  // namespace quillory::desktop
