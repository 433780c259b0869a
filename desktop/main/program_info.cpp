/*
 * Scans the command line for a request for help or the version and returns the text to print,
 * without printing it. The first match ends the scan, and no match gives nullopt, which tells the
 * caller to start the program.
 */
#include "desktop/main/program_info.h"

#include <string_view>

#include "desktop/commands/command_table.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kUsage = "Usage: quillory [--quick] [--minimized] [FILE.txt]...\n";

// What --help prints after the usage line.
constexpr std::string_view kHelp =
    "Quillory keeps notes in stacks, drawn as cards.\n"
    "\n"
    "Text files named on the command line wait in the import screen. When\n"
    "Quillory is already running, it takes the files and options over.\n"
    "\n"
    "  --quick      open the small window to pop a note\n"
    "  --minimized  start without the main window\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n";

}  // namespace

std::optional<std::string> program_info_text(std::span<const char* const> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    // A null entry is read as an empty string, which matches no option. Comparison is exact, so
    // "--Help" does not count.
    const std::string_view arg = args[i] != nullptr ? args[i] : "";
    if (arg == "--help" || arg == "-h") return std::string(kUsage) + std::string(kHelp);
    if (arg == "--version") return "quillory " + std::string(kAppVersion) + "\n";
  }
  return std::nullopt;
}

}  // namespace quillory::desktop
