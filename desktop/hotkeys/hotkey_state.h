// HotkeyState: the one record of the program's global shortcuts, kept for the
// whole run: the status the page is shown, the copy taken when the user
// dismissed the hotkey banner (memory only), and the chord currently grabbed
// for each action (pop = 0, paste = 1).
//
//   HotkeyLock held(state);            // waits; every reader and writer holds it throughout
//   auto status = state.status;
//
// The lock is a one-permit semaphore, not a mutex: start-up only tries it and
// hands the permit to a blocking-pool task, which gives it back on another
// thread. Threads: any thread that may block; the fields below the lock are
// touched only while it is held.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <semaphore>
#include <string_view>
#include <utility>

#include "desktop/payloads/answers/pop_answers.h"
#include "desktop/platform/hotkeys.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogHotkeys = "quillory_desktop_lib::hotkeys";

enum class HotkeyAction : int { pop = 0, paste = 1 };

struct HotkeyState {
  explicit HotkeyState(std::shared_ptr<platform::GlobalShortcuts> system) : shortcuts(std::move(system)) {}

  const std::shared_ptr<platform::GlobalShortcuts> shortcuts;
  std::binary_semaphore permit{1};

  // Guarded by the permit.
  HotkeyStatus status;
  std::optional<HotkeyStatus> dismissed;
  std::array<std::optional<platform::KeyChord>, 2> registered;
};

// Holds the permit from construction to destruction; may be moved to
// another thread.
class HotkeyLock {
 public:
  explicit HotkeyLock(HotkeyState& state) : state_(&state) { state.permit.acquire(); }
  // Takes over a permit already acquired by try_acquire.
  static HotkeyLock adopt(HotkeyState& state) { return HotkeyLock(&state); }
  HotkeyLock(HotkeyLock&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  HotkeyLock& operator=(HotkeyLock&&) = delete;
  HotkeyLock(const HotkeyLock&) = delete;
  ~HotkeyLock() {
    if (state_ != nullptr) state_->permit.release();
  }

 private:
  explicit HotkeyLock(HotkeyState* state) : state_(state) {}
  HotkeyState* state_;
};

}  // namespace quillory::desktop
