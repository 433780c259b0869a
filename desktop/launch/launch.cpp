/*
 * Turns a launch's arguments into queued files and opened windows. Both entry points settle the
 * working folder on the caller's thread, then post to the pool, where the arguments are parsed,
 * new files are queued and announced, and the windows are opened. The queue is the state that
 * launches share with the page that empties it.
 */
#include "desktop/launch/launch.h"

#include <utility>
#include <system_error>

#include <asio/post.hpp>

#include "desktop/app/app_state.h"
#include "desktop/launch/launch_args.h"
#include "desktop/logging/log.h"
#include "desktop/pop/pop_window.h"
#include "desktop/windows/main_window.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {

std::size_t OpenFilesQueue::add(const std::vector<std::string>& files) {
  std::lock_guard lock(mutex_);
  std::size_t added = 0;
  for (const auto& f : files) {
    // The set decides and the vector keeps arrival order, so both change together under the lock.
    if (!queued_.insert(f).second) continue;
    files_.push_back(f);
    ++added;
  }
  return added;
}

std::vector<std::string> OpenFilesQueue::take(std::string_view calling_window) {
  if (calling_window != kMainWindowLabel) return {};
  std::lock_guard lock(mutex_);
  // Emptied along with files_; a path left here would be refused as a duplicate ever after.
  queued_.clear();
  return std::exchange(files_, {});
}

void launch_handle_args(const std::shared_ptr<AppHandle>& handle, const std::vector<std::string>& args,
                        const std::optional<std::filesystem::path>& working_folder) {
  const LaunchArgs parsed = launch_args_parse(args, working_folder);
  auto app = handle->state<AppState>();
  auto queue = handle->state<OpenFilesQueue>();
  // Without both states no file is queued, but the windows below still open.
  if (app && queue) {
    if (const std::size_t n = queue->add(parsed.files); n > 0) {
      log_info(kLogLaunch, std::to_string(n) + " text file(s) are waiting for the import screen");
      app->events->emit("open-files", "null");
    }
  }
  if (parsed.quick) pop_window_open(handle);
  if (parsed.shows_main_window()) main_window_open_spawn(handle);
}

void launch_first(const std::shared_ptr<AppHandle>& handle, std::vector<std::string> args) {
  std::error_code ec;
  std::optional<std::filesystem::path> cwd = std::filesystem::current_path(ec);
  // No current folder means files are ignored while the flags still count.
  if (ec) cwd.reset();
  asio::post(handle->runtime().pool(), [handle, args = std::move(args), cwd = std::move(cwd)] {
    launch_handle_args(handle, args, cwd);
  });
}

void launch_second(const std::shared_ptr<AppHandle>& handle, std::vector<std::string> args,
                   std::optional<std::string> working_folder) {
  std::optional<std::filesystem::path> cwd;
  // An empty folder counts as none.
  if (working_folder && !working_folder->empty()) cwd = std::filesystem::path(*working_folder);
  asio::post(handle->runtime().pool(), [handle, args = std::move(args), cwd = std::move(cwd)] {
    launch_handle_args(handle, args, cwd);
  });
}

}  // namespace quillory::desktop
