// The rules a theme manifest must keep: the 49 theme tokens, the text, date
// and token value rules with their messages, and the token blocks written
// from a manifest. Pure functions, any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/themes/package/theme_manifest.h"

namespace quillory {

// The 49 theme tokens, in the order that decides which missing token is
// reported first; the first seven are required in the dark map too.
inline constexpr std::array<std::string_view, 49> kThemeTokenNames = {
    "--ground",    "--surface",   "--surface-2",  "--paper",     "--ink",        "--ink-2",     "--ink-3",
    "--line",      "--line-strong", "--accent",   "--accent-ink", "--accent-soft", "--focus",   "--danger",
    "--ok",        "--warn",      "--pin",        "--c-yellow",  "--c-pink",     "--c-blue",    "--c-green",
    "--c-orange",  "--c-purple",  "--c-teal",     "--c-gray",    "--tint",       "--font-ui",   "--font-display",
    "--font-body", "--font-mono", "--r-window",   "--r-card",    "--r-ctrl",     "--r-chip",    "--shadow-card",
    "--shadow-pop", "--motion",   "--tc-red",     "--tc-orange", "--tc-green",   "--tc-teal",   "--tc-blue",
    "--tc-purple", "--hl-yellow", "--hl-green",   "--hl-blue",   "--hl-pink",    "--hl-orange", "--hl-purple",
};
inline constexpr std::size_t kThemeDarkRequiredTokens = 7;

[[nodiscard]] bool theme_token_is_known(std::string_view name);

// At most `max_chars` characters; no control character but tab and line
// feed (U+007F to U+009F refused too); with `not_blank`, something other than
// White_Space.
[[nodiscard]] bool text_is_clean_within(std::string_view text, std::size_t max_chars, bool not_blank);

// The message for one manifest text field, or none when it passes.
[[nodiscard]] std::optional<std::string> theme_manifest_text_check(std::string_view field, std::string_view text,
                                                                   std::size_t limit, bool not_blank);

// YYYY-MM-DD, exactly 10 bytes, a day that exists (Gregorian leap years).
[[nodiscard]] bool theme_date_is_real(std::string_view date);

// theme.json bytes to a checked manifest.
[[nodiscard]] Result<ThemeManifest> theme_manifest_parse(std::string_view bytes);

// The manifest rules in their fixed order; the first failure is the message.
[[nodiscard]] Status theme_manifest_check(const ThemeManifest& manifest);

// The two token rules: the light tokens under [data-theme="<id>"], the dark
// ones under [data-theme="<id>"][data-mode="dark"], each ending in a line feed.
[[nodiscard]] std::string theme_tokens_css(const ThemeManifest& manifest);

// False for the install operations' work folders (".theme-stage-",
// ".theme-backup-"), true otherwise.
[[nodiscard]] bool theme_folder_entry_is_listed(std::string_view name);

}  // namespace quillory
