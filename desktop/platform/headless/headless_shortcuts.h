// Global shortcuts in process, for tests: grabs are recorded, a chord can be
// marked as held by another program (its grab is refused), and a test presses
// a grabbed chord with `press`, which calls the handler on the caller's thread.
// Threads: every member may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "desktop/platform/hotkeys.h"

namespace quillory::platform {

class HeadlessShortcuts final : public GlobalShortcuts {
 public:
  struct Grab {
    KeyChord chord;
    int action = 0;
  };

  void set_handler(Pressed handler) override;
  std::expected<void, std::string> grab(const KeyChord& chord, int action) override;
  std::expected<void, std::string> release(const KeyChord& chord) override;

  void hold_elsewhere(const KeyChord& chord);
  void fail_releases(bool fail);
  [[nodiscard]] std::vector<Grab> grabs() const;
  [[nodiscard]] int grab_calls() const;
  // Presses a grabbed chord; false when nothing holds it.
  bool press(const KeyChord& chord);

 private:
  mutable std::mutex mutex_;
  Pressed handler_;
  std::vector<Grab> grabs_;
  std::vector<KeyChord> elsewhere_;
  bool fail_releases_ = false;
  int grab_calls_ = 0;
};

}  // namespace quillory::platform
