// The bridge's command line: quillory-mcp [--data-dir DIR] [--app PATH].
//
// --data-dir names the data folder whose socket the bridge asks; without it
// the program's own rule holds (Quillory under $XDG_DATA_HOME or
// ~/.local/share; QUILLORY_DATA_DIR in development builds). --app names the
// program, as the Claude Code command line gives it; the bridge never starts
// the program itself, so it only takes note of it.
//
// Pure; any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quillory::desktop {

struct BridgeOptions {
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> app;
};

inline constexpr std::string_view kBridgeUsage = "usage: quillory-mcp [--data-dir DIR] [--app PATH]";

// The options, or the text saying what is wrong with them.
[[nodiscard]] std::expected<BridgeOptions, std::string> bridge_options_parse(std::span<const char* const> args);

// The data folder the options name, or the program's own; none without a
// home folder.
[[nodiscard]] std::optional<std::filesystem::path> bridge_data_dir(const BridgeOptions& options);

}  // namespace quillory::desktop
