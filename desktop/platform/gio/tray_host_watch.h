// Whether a tray host is there: a StatusNotifierWatcher
// (org.kde.StatusNotifierWatcher) owning its name on the session bus,
// followed as hosts come and go (a panel restarts, an extension is turned
// off). Without one the tray icon is shown nowhere.
//
//   TrayHostWatch watch;             // on the loop that is to hear the bus
//   if (!watch.present()) quit_instead_of_hiding();
//
// Until the bus has first answered, a host counts as present. With no
// session bus at all there is none.
//
// Threads: made and destroyed on one thread, whose thread-default main
// context hears the bus; present() from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace quillory::platform {

inline constexpr const char* kTrayHostName = "org.kde.StatusNotifierWatcher";

class TrayHostWatch {
 public:
  // The session bus, or the bus at `bus_address` (for tests).
  explicit TrayHostWatch(const std::optional<std::string>& bus_address = std::nullopt);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  [[nodiscard]] bool present() const { return present_->load(); }

 private:
  // Shared with the bus callbacks, which may still be queued when the watch goes.
  std::shared_ptr<std::atomic<bool>> present_ = std::make_shared<std::atomic<bool>>(true);
  unsigned watch_id_ = 0;
};

}  // namespace quillory::platform
