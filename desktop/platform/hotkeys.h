// System-wide keyboard shortcuts as the desktop code sees them.
//
//   shortcuts.set_handler([](int action) { ... });      // on the shell's loop, key presses only
//   auto done = shortcuts.grab({kModCtrl | kModShift, "P"}, 0);
//   if (!done) log(done.error());                       // held by another program, or no such key
//
// A chord is a set of modifiers and one key named by its upper-case token
// ("P", "7", "F5", "SPACE", "NUMPAD0", "MEDIAPLAY", ...). Each grab carries an
// action index that the handler receives back when the chord is pressed. A
// refusal carries the facility's own error text.
//
// Threads: grab and release may be called from any thread that may block (the
// implementation hops to its loop and waits); the handler runs on the loop.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace quillory::platform {

inline constexpr std::uint8_t kModAlt = 1;
inline constexpr std::uint8_t kModCtrl = 2;
inline constexpr std::uint8_t kModShift = 4;
inline constexpr std::uint8_t kModSuper = 8;

struct KeyChord {
  std::uint8_t modifiers = 0;
  std::string key;

  bool operator==(const KeyChord&) const = default;
};

class GlobalShortcuts {
 public:
  using Pressed = std::function<void(int action)>;
  virtual ~GlobalShortcuts() = default;
  virtual void set_handler(Pressed handler) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> grab(const KeyChord& chord, int action) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> release(const KeyChord& chord) = 0;
};

}  // namespace quillory::platform
