// The one path by which the back end tells the pages, and its own listeners,
// that something happened: `emit(name, payload)` delivers to every window
// and to every back-end listener of that name. Names are letters and digits
// of any script and "-", "/", ":", "_"; any other name is refused with one
// warning and delivered nowhere. The sink adds nothing to a payload.
// Any thread; listeners are called on the emitting thread, outside the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "desktop/platform/shell.h"

namespace quillory::desktop {

[[nodiscard]] bool event_name_valid(std::string_view name);

class EventSink {
 public:
  using Listener = std::function<void(const std::string& payload_json)>;
  using Warn = std::function<void(std::string_view target, std::string_view message)>;

  EventSink(platform::EventTarget& windows, Warn warn, std::function<void()> tray_refresh = {});

  void emit(std::string_view name, std::string payload_json);
  // Brings the tray's Vault item up to date.
  void vault_changed();

  [[nodiscard]] std::uint64_t listen(std::string name, Listener listener);
  void unlisten(std::uint64_t id);

 private:
  platform::EventTarget& windows_;
  Warn warn_;
  std::function<void()> tray_refresh_;
  std::mutex mutex_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, std::pair<std::string, Listener>> listeners_;
};

// The answer of `app_version`: the version as a JSON string ("0.1.0").
[[nodiscard]] std::string app_version_answer(std::string_view version);

}  // namespace quillory::desktop
