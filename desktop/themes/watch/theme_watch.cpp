// The "theme-watch" thread: inotify watches, the pause, the refresh.
#include "desktop/themes/watch/theme_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/io/private_folders.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/events.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kParentMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr std::uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// A real folder: read without following a link.
bool is_real_folder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory && !ec;
}

// What one drain of the queue held.
struct Batch {
  bool changed = false;       // a refresh is due
  bool rewatch = false;       // the folder watch must be opened again
  bool parent_gone = false;   // the data folder's watch ended
};

class Watches {
 public:
  Watches(UniqueFd fd, fs::path parent, fs::path themes)
      : fd_(std::move(fd)), parent_(std::move(parent)), themes_(std::move(themes)) {}

  [[nodiscard]] int fd() const { return fd_.get(); }

  bool open_parent() {
    if (!is_real_folder(parent_)) return false;
    parent_wd_ = inotify_add_watch(fd_.get(), parent_.c_str(), kParentMask);
    return parent_wd_ >= 0;
  }

  // Opens the folder watch afresh over the tree as it is now: a watch per
  // real folder down to the depth limit; watches of folders no longer in the
  // tree (moved away or now too deep) are removed. Nothing when the themes
  // folder is missing or a link.
  void open_folder() {
    std::unordered_map<int, int> now;
    if (is_real_folder(themes_)) add_tree(themes_, 0, now);
    for (const auto& [wd, depth] : folders_) {
      if (!now.contains(wd)) inotify_rm_watch(fd_.get(), wd);
    }
    folders_ = std::move(now);
  }

  // Reads every event waiting; false when reading failed for good.
  bool drain(Batch& batch) {
    alignas(inotify_event) std::array<char, 16 * 1024> buf;
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN;
      if (n == 0) return false;
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf.data() + off);
        take(*ev, batch);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
  }

 private:
  void add_tree(const fs::path& dir, int depth, std::unordered_map<int, int>& into) {
    const int wd = inotify_add_watch(fd_.get(), dir.c_str(), kFolderMask);
    if (wd < 0) return;
    into[wd] = depth;
    if (depth >= kThemeWatchDepth) return;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (is_real_folder(it->path())) add_tree(it->path(), depth + 1, into);
    }
  }

  void take(const inotify_event& ev, Batch& batch) {
    if (ev.mask & IN_Q_OVERFLOW) {
      // Events were lost, folder creations among them.
      batch.changed = batch.rewatch = true;
      return;
    }
    if (ev.wd == parent_wd_) {
      if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        batch.parent_gone = true;
      } else if (ev.mask & IN_ISDIR) {
        batch.changed = batch.rewatch = true;
      }
      return;
    }
    if (ev.mask & IN_IGNORED) {
      // The watch went with its folder; the deletion itself was reported.
      folders_.erase(ev.wd);
      return;
    }
    if (!folders_.contains(ev.wd)) return;  // a watch removed a moment ago
    batch.changed = true;
    if ((ev.mask & IN_ISDIR) && (ev.mask & (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM))) batch.rewatch = true;
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) batch.rewatch = true;
  }

  UniqueFd fd_;
  fs::path parent_;
  fs::path themes_;
  int parent_wd_ = -1;
  std::unordered_map<int, int> folders_;  // watch -> depth below the themes folder
};

// True when the stop signal is readable (or polling it failed) within `wait`.
bool stop_within(int stop_fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{stop_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (r == 0) return false;
    if (r < 0 && errno == EINTR) continue;
    return true;
  }
}

void refresh(AppState& app) {
  if (auto reloaded = state_theme_reload(app); reloaded) {
    app_state_emit(app, "themes-changed");
  } else {
    log_warn(kLogThemeWatch, "Live theme reload could not refresh Appearance.");
  }
}

}  // namespace

void theme_watch_loop(const fs::path& themes_dir, int stop_fd, AppState& app) {
  const fs::path parent = themes_dir.parent_path();
  if (parent.empty() || parent == themes_dir) return;
  UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.ok()) return;
  Watches watches(std::move(fd), parent, themes_dir);
  if (!watches.open_parent()) return;
  watches.open_folder();
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{stop_fd, POLLIN, 0}, pollfd{watches.fd(), POLLIN, 0}};
    const int r = ::poll(fds.data(), fds.size(), -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || fds[0].revents != 0 || (fds[1].revents & POLLIN) == 0) return;
    Batch batch;
    if (!watches.drain(batch) || batch.parent_gone) return;
    if (batch.rewatch) watches.open_folder();
    if (!batch.changed) continue;
    if (stop_within(stop_fd, kThemeWatchPause)) return;
    refresh(app);
  }
}

void theme_watch_run(const std::shared_ptr<AppHandle>& handle, int stop_fd) {
  auto app = handle->state<AppState>();
  if (!app) return;
  auto dir = state_themes_dir(*app);  // waits for the store to finish opening
  if (!dir) return;
  std::error_code ec;
  (void)fs::symlink_status(*dir, ec);
  // A data folder deleted under the running program comes back private.
  if (ec && make_private_folders(*dir) != 0) return;
  theme_watch_loop(*dir, stop_fd, *app);
}

std::shared_ptr<ThemeWatch> theme_watch_start(const std::shared_ptr<AppHandle>& handle) {
  UniqueFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop.ok()) {
    log_warn(kLogThemeWatch, "Live theme reload could not start.");
    return std::make_shared<ThemeWatch>();
  }
  std::thread thread;
  try {
    thread = std::thread([handle, fd = stop.get()] {
      pthread_setname_np(pthread_self(), "theme-watch");
      theme_watch_run(handle, fd);
    });
  } catch (const std::system_error&) {
    return std::make_shared<ThemeWatch>();  // the stop signal closes with `stop`
  }
  return std::make_shared<ThemeWatch>(std::move(stop), std::move(thread));
}

void theme_watch_stop(ThemeWatch& watch) {
  if (!watch.stop_.ok()) return;
  const std::uint64_t one = 1;
  while (::write(watch.stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(watch.mutex_);
  if (watch.thread_.joinable()) watch.thread_.join();
}

ThemeWatch::~ThemeWatch() { theme_watch_stop(*this); }

}  // namespace quillory::desktop
