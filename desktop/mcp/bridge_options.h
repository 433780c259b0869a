// The bridge's command line: quillory-mcp [--data-dir DIR] [--app PATH],
// or --help (-h) or --version anywhere on the line, which print and end the
// bridge at once.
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
  bool help = false;     // print kBridgeHelp and exit 0, asking nothing
  bool version = false;  // print the version and exit 0, asking nothing
};

inline constexpr std::string_view kBridgeUsage = "usage: quillory-mcp [--data-dir DIR] [--app PATH]";

inline constexpr std::string_view kBridgeHelp =
    "Usage: quillory-mcp [--data-dir DIR] [--app PATH]\n"
    "The Model Context Protocol server that Claude starts to reach a running Quillory.\n"
    "It reads requests on standard input, answers on standard output, and asks\n"
    "Quillory through its socket; it never starts Quillory itself.\n"
    "\n"
    "  --data-dir DIR  the data folder of the Quillory to ask\n"
    "                  (default: Quillory under $XDG_DATA_HOME or ~/.local/share)\n"
    "  --app PATH      the Quillory program, as Claude Code names it; noted only\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n";

// "quillory-mcp 0.1.0" and a new line, with the product's version.
[[nodiscard]] std::string_view bridge_version_line();

// The options, or the text saying what is wrong with them.
[[nodiscard]] std::expected<BridgeOptions, std::string> bridge_options_parse(std::span<const char* const> args);

// The data folder the options name, or the program's own; none without a
// home folder.
[[nodiscard]] std::optional<std::filesystem::path> bridge_data_dir(const BridgeOptions& options);

}  // namespace quillory::desktop
