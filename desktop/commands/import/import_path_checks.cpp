#include "desktop/commands/import/import_path_checks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

Answer<void> refused() { return std::unexpected(command_error_from_core(CoreError(ErrorCode::import_file))); }

// The file's size and modification time (cut to whole milliseconds) now
// match what was held.
bool unchanged(const HeldFile& held) {
  const auto path = check_user_path(held.path);
  if (!path) return false;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return false;
  const auto mtime = std::chrono::floor<std::chrono::milliseconds>(
      std::chrono::sys_seconds{std::chrono::seconds{st.st_mtim.tv_sec}} + std::chrono::nanoseconds{st.st_mtim.tv_nsec});
  return static_cast<std::uint64_t>(st.st_size) == held.size && mtime == held.mtime;
}

// A file that is gone (removed after it was picked) in a folder the user may
// name: the preview reads it and reports it as a file that could not be
// read, beside the files that could.
bool gone_from_user_folder(const std::string& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) == 0 || errno != ENOENT) return false;
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string_view name = std::string_view(p).substr(slash + 1);
  if (name.empty() || std::ranges::any_of(name, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  return check_user_path(slash == 0 ? std::string("/") : p.substr(0, slash)).has_value();
}

}  // namespace

Answer<std::vector<std::filesystem::path>> import_paths_check(std::span<const std::string> paths) {
  std::vector<std::filesystem::path> out;
  out.reserve(paths.size());
  for (const auto& p : paths) {
    if (auto resolved = check_user_path_resolved(p)) {
      out.push_back(std::move(*resolved));
    } else if (gone_from_user_folder(p)) {
      out.emplace_back(p);
    } else {
      return std::unexpected(refused().error());
    }
  }
  return out;
}

Answer<void> import_plan_paths_check(const ImportPlan& plan) {
  for (const auto& f : plan.files) {
    if (!check_user_path(f.path) && !gone_from_user_folder(f.path)) return refused();
  }
  return {};
}

TakenHeldFile held_import_file_recheck(const HeldFile& held) {
  TakenHeldFile out{held.path, held.left_out, held.stack_id, held.new_stack_name, {}, false, 0};
  if (unchanged(held)) {
    out.chunks = held.chunks;
  } else {
    out.changed = true;
    out.dropped = static_cast<std::uint32_t>(held.chunks.size());
  }
  return out;
}

}  // namespace quillory::desktop
