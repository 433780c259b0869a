#include "desktop/launch/launch_args.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string_view>
#include <system_error>

#include "core/text/unicode.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

enum class FileRefusal : std::uint8_t { not_utf8, not_txt, missing, not_a_file };

std::string_view refusal_reason(FileRefusal why) {
  switch (why) {
    case FileRefusal::not_utf8: return "its name is not valid UTF-8";
    case FileRefusal::not_txt: return "only .txt files are imported";
    case FileRefusal::missing: return "there is no such file";
    case FileRefusal::not_a_file: return "it is not a file Quillory can read";
  }
  return "it is not a file Quillory can read";
}

std::expected<std::string, FileRefusal> accepted_file(const std::string& arg, const std::filesystem::path& folder) {
  if (!text_utf8_valid(arg)) return std::unexpected(FileRefusal::not_utf8);
  const std::filesystem::path joined = std::filesystem::path(arg).is_absolute() ? std::filesystem::path(arg)
                                                                               : folder / arg;
  if (!path_has_txt_extension(joined.lexically_normal())) return std::unexpected(FileRefusal::not_txt);
  // Resolved through every link, so one file named twice is queued once, and
  // the resolved target must lie outside the kernel's namespaces.
  auto resolved = check_user_path(joined.string());
  std::error_code ec;
  if (!resolved) {
    return std::unexpected(std::filesystem::exists(joined, ec) ? FileRefusal::not_a_file : FileRefusal::missing);
  }
  if (!text_utf8_valid(resolved->string())) return std::unexpected(FileRefusal::not_utf8);
  if (!std::filesystem::is_regular_file(*resolved, ec) || ec) return std::unexpected(FileRefusal::not_a_file);
  return resolved->string();
}

}  // namespace

LaunchArgs launch_args_parse(const std::vector<std::string>& args,
                             const std::optional<std::filesystem::path>& working_folder) {
  LaunchArgs out;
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
    if (file && std::find(out.files.begin(), out.files.end(), *file) == out.files.end()) {
      out.files.push_back(std::move(*file));
    }
  }
  return out;
}

std::vector<std::string> launch_args_refusals(const std::vector<std::string>& args,
                                              const std::optional<std::filesystem::path>& working_folder) {
  std::vector<std::string> out;
  if (!working_folder) return out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && a.front() == '-') continue;
    if (auto file = accepted_file(a, *working_folder); !file) {
      out.push_back("quillory: " + a + " was not imported: " + std::string(refusal_reason(file.error())));
    }
  }
  return out;
}

}  // namespace quillory::desktop
