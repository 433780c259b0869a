// The name a theme shows on its tile of the theme picker. No two tiles should
// read alike, so a theme about to be installed under a name that another
// theme already shows (a built-in, or an installed theme other than the one
// the install replaces) takes its copy name: "<name> copy", then
// "<name> copy 2", "<name> copy 3" and so on, the name cut so that the whole
// stays within a manifest name's 80 characters. Names are compared as a tile
// shows them: without the white space around them.
//
//   theme_copy_name("Basic", {"Basic", "Basic copy"})   // "Basic copy 2"
//
// theme_copy_name is pure; theme_install_name reads the themes folder
// (blocking, as the listing does). Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillory {

// `name` when no shown name equals it, else the first free copy name.
[[nodiscard]] std::string theme_copy_name(std::string_view name, const std::set<std::string, std::less<>>& shown);

// The names the picker shows: the 22 built-ins' and those of the themes
// installed in `themes_dir`, except the installed theme `except`.
[[nodiscard]] std::set<std::string, std::less<>> theme_shown_names(const std::filesystem::path& themes_dir,
                                                                   std::optional<std::string_view> except);

// The name a package named `name` installs under: theme_copy_name over the
// shown names, where `replaced` is the installed theme the install replaces.
[[nodiscard]] std::string theme_install_name(const std::filesystem::path& themes_dir, std::string_view name,
                                             std::optional<std::string_view> replaced);

}  // namespace quillory
