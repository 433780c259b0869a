// EventSink: the one way the back end tells the pages (and its own listeners)
// that something happened.
//
//   sink->emit("data-changed", R"({"area":"notes","version":3})");
//
// `emit` checks the event name (letters and digits of any script, "-", "/",
// ":" and "_") and hands name and payload to the shell's EventTarget, which
// delivers to every window. A refused name, and each window the shell could
// not hand the event to (its page loaded), is logged as a warning ("could not
// emit <name>: <why>"); the event is dropped there and the caller is never
// told. `vault_changed` asks for the tray's Vault item to follow the new
// state (a no-op until a tray exists).
// The sink knows no event by name and adds nothing to a payload.
// The back end's own listeners (`listen`) see an event by name on the
// emitting thread, after the shell has been handed it; they must only note
// it and return (no store work, no emit).
//
// Once the shell is gone events are dropped (listeners still see them).
// Threads: every operation may be called from any thread at once; listeners
// are called without the sink's lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/platform/shell.h"

namespace quillory::desktop {

class EventSink {
 public:
  explicit EventSink(std::shared_ptr<platform::EventTarget> target, std::function<void()> tray_refresh = {});

  void emit(std::string_view name, std::string payload_json) const;
  void vault_changed() const;

  using Listener = std::function<void(std::string_view payload_json)>;
  // Registers a listener for the event `name`; answers its id for `unlisten`.
  [[nodiscard]] std::uint64_t listen(std::string name, Listener listener);
  void unlisten(std::uint64_t id);

 private:
  struct Listening {
    std::uint64_t id = 0;
    std::string name;
    std::shared_ptr<const Listener> listener;
  };

  // Weak: the shell owns the invoke handler, which reaches AppState and so
  // this sink; a strong pointer back would keep the shell alive for ever.
  std::weak_ptr<platform::EventTarget> target_;
  std::function<void()> tray_refresh_;
  mutable std::mutex listeners_mutex_;
  std::vector<Listening> listeners_;  // guarded by listeners_mutex_
  std::uint64_t next_listener_ = 1;   // guarded by listeners_mutex_
};

// The shell's rule for event names (an empty name passes).
[[nodiscard]] bool event_name_allowed(std::string_view name);

}  // namespace quillory::desktop
