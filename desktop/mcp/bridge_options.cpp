/*
 * Reads the argument list in two passes: the first looks only for help or version and ends at the
 * first one found, the second takes names with their values and stops at the first it can't use.
 * The result owns its paths, so it may outlive the arguments. The data folder is settled later,
 * from the parsed options.
 */
#include "desktop/mcp/bridge_options.h"

#include <string_view>

#include "desktop/data_paths/data_paths.h"

namespace quillory::desktop {

std::string_view bridge_version_line() { return "quillory-mcp " QUILLORY_VERSION "\n"; }

std::expected<BridgeOptions, std::string> bridge_options_parse(std::span<const char* const> args) {
  // Asking for help or the version wins over anything else on the line,
  // even a wrong argument: the answer is what the user was after.
  BridgeOptions options;
  for (const std::string_view arg : args) {
    // Both flags are set anew for each argument, so the first match decides: --version --help
    // gives the version only.
    options.help = arg == "--help" || arg == "-h";
    options.version = arg == "--version";
    if (options.help || options.version) return options;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::optional<std::filesystem::path>* slot = arg == "--data-dir" ? &options.data_dir
                                                 : arg == "--app"    ? &options.app
                                                                     : nullptr;
    if (slot == nullptr) return std::unexpected("unknown argument " + std::string(arg));
    // The end is tested first, so args[i + 1] is never read past the span.
    if (i + 1 == args.size() || std::string_view(args[i + 1]).empty()) {
      return std::unexpected(std::string(arg) + " needs a value");
    }
    *slot = std::filesystem::path(args[++i]);
  }
  return options;
}

std::optional<std::filesystem::path> bridge_data_dir(const BridgeOptions& options) {
  if (options.data_dir) return options.data_dir;
  auto paths = process_data_paths();
  if (!paths) return std::nullopt;
  return paths->data_dir;
}

}  // namespace quillory::desktop
