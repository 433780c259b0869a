/*
 * Sorts a command line into flags and files. Each argument that is neither a flag nor another "--"
 * word goes through accepted_file, which joins it to the working folder, tests it and answers the
 * resolved path by which duplicates are dropped.
 */
#include "desktop/launch/launch_args.h"

#include <system_error>
#include <unordered_set>

#include "core/text/unicode.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

std::optional<std::string> accepted_file(const std::string& arg, const std::filesystem::path& folder) {
  if (!text_utf8_valid(arg)) return std::nullopt;
  // An absolute argument stands alone; a relative one starts at the launch's folder, which need
  // not be this process's own.
  const std::filesystem::path joined = std::filesystem::path(arg).is_absolute() ? std::filesystem::path(arg)
                                                                               : folder / arg;
  if (!path_has_txt_extension(joined.lexically_normal())) return std::nullopt;
  // Resolved through every link, so one file named twice is queued once, and
  // the resolved target must lie outside the kernel's namespaces.
  auto resolved = check_user_path_resolved(joined.string());
  if (!resolved || !text_utf8_valid(resolved->string())) return std::nullopt;
  std::error_code ec;
  // Follows the resolved path on disk; a missing file or a failed query is refused here too.
  if (!std::filesystem::is_regular_file(*resolved, ec) || ec) return std::nullopt;
  return resolved->string();
}

}  // namespace

LaunchArgs launch_args_parse(const std::vector<std::string>& args,
                             const std::optional<std::filesystem::path>& working_folder) {
  LaunchArgs out;
  std::unordered_set<std::string> accepted;
  // Starts at 1 because args[0] is the program's own path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--quick") {
      out.quick = true;
      continue;
    }
    if (a == "--minimized") {
      out.minimized = true;
      continue;
    }
    if (!working_folder || a.starts_with("--")) continue;
    auto file = accepted_file(a, *working_folder);
    if (file && accepted.insert(*file).second) out.files.push_back(std::move(*file));
  }
  return out;
}

}  // namespace quillory::desktop
