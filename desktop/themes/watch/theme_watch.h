// Live theme reload: when the themes folder changes on disk (a theme copied
// in or deleted by hand, a theme.css edited, or the program's own theme
// commands), the first-paint appearance is refreshed and the page is told
// with "data-changed" for appearance and then "themes-changed" (null).
//
//   handle->manage(theme_watch_start(handle));   // once, from the set-up hook
//   theme_watch_stop(*handle->state<ThemeWatch>());  // at exit (the destructor does it too)
//
// One plain thread, "theme-watch", blocks in poll() on an eventfd (the stop
// signal) and one inotify descriptor holding two kinds of watch:
// - the parent watch on the data folder: folders created, deleted or moved
//   directly in it (the themes folder included); required;
// - the folder watch: the themes folder and every sub-folder down to depth 5,
//   added as folders appear; absent while the themes folder is missing or is
//   not a real folder (a symbolic link gets none). It is opened again each
//   time the parent watch fires.
// A round: the events waiting are read, the pause of 200 ms runs on the stop
// signal alone, then the refresh. Changes during the pause and the refresh
// stay queued and cause one more round at once, so a burst gives a refresh
// about every 200 ms and always one after its last change. A queue overflow
// counts as a change.
//
// Threads: start and stop from any one thread; the loop's events go out from
// "theme-watch". Stopping joins the thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/io/unique_fd.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogThemeWatch = "quillory_desktop_lib::theme_watch::native";
inline constexpr auto kThemeWatchPause = std::chrono::milliseconds(200);
inline constexpr int kThemeWatchDepth = 5;

// The running reload: the stop signal and the thread. Empty when live reload
// could not start. Destroying it stops the thread.
class ThemeWatch {
 public:
  ThemeWatch() = default;
  ThemeWatch(UniqueFd stop, std::thread thread) : stop_(std::move(stop)), thread_(std::move(thread)) {}
  ThemeWatch(const ThemeWatch&) = delete;
  ThemeWatch& operator=(const ThemeWatch&) = delete;
  ~ThemeWatch();

  [[nodiscard]] bool started() const { return stop_.ok(); }

 private:
  friend void theme_watch_stop(ThemeWatch& watch);
  UniqueFd stop_;
  std::mutex mutex_;
  std::thread thread_;  // guarded by mutex_
};

// Starts the thread; never fails (an empty ThemeWatch, with the warning "Live
// theme reload could not start." when the stop signal cannot be made).
[[nodiscard]] std::shared_ptr<ThemeWatch> theme_watch_start(const std::shared_ptr<AppHandle>& handle);

// Signals the thread and waits for it; the signal stays set. Idempotent.
void theme_watch_stop(ThemeWatch& watch);

// The thread's body: waits for the store to finish opening, reads the themes
// folder (creating it and its missing parents, for the owner only, when it is
// missing) and runs the loop;
// ends at once without AppState, an open store or a themes folder.
void theme_watch_run(const std::shared_ptr<AppHandle>& handle, int stop_fd);

// Watches until `stop_fd` is readable or watching becomes impossible (no
// parent folder, the parent watch cannot be opened or goes away).
void theme_watch_loop(const std::filesystem::path& themes_dir, int stop_fd, AppState& app);

}  // namespace quillory::desktop
