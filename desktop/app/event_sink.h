// EventSink: the one way the back end tells the pages (and its own listeners)
// that something happened.
//
//   sink->emit("data-changed", R"({"area":"notes","version":3})");
//
// `emit` checks the event name (letters, digits, "-", "/", ":" and "_") and
// hands name and payload to the shell's EventTarget, which delivers to every
// window. A refused name is logged as a warning ("could not emit <name>:
// <why>") and dropped; the caller is never told. `vault_changed` asks for the
// tray's Vault item to follow the new state (a no-op until a tray exists).
// The sink knows no event by name and adds nothing to a payload.
//
// Once the shell is gone events are dropped.
// Threads: both operations may be called from any thread at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/platform/shell.h"

namespace quillory::desktop {

class EventSink {
 public:
  explicit EventSink(std::shared_ptr<platform::EventTarget> target, std::function<void()> tray_refresh = {});

  void emit(std::string_view name, std::string payload_json) const;
  void vault_changed() const;

 private:
  // Weak: the shell owns the invoke handler, which reaches AppState and so
  // this sink; a strong pointer back would keep the shell alive for ever.
  std::weak_ptr<platform::EventTarget> target_;
  std::function<void()> tray_refresh_;
};

// The shell's rule for event names (an empty name passes).
[[nodiscard]] bool event_name_allowed(std::string_view name);

}  // namespace quillory::desktop
