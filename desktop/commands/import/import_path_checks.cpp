#include "desktop/commands/import/import_path_checks.h"

#include <sys/stat.h>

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

}  // namespace

Answer<void> import_paths_check(std::span<const std::string> paths) {
  for (const auto& p : paths) {
    if (!check_user_path(p)) return refused();
  }
  return {};
}

Answer<void> import_plan_paths_check(const ImportPlan& plan) {
  for (const auto& f : plan.files) {
    if (!check_user_path(f.path)) return refused();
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
