/*
 * Keeps a list of grabbed chords with their actions and a list of chords held by others, and
 * answers grab and release from the two. A press looks the chord up and passes its action to the
 * handler set earlier. One mutex guards all of this state, and it is released before the handler
 * runs.
 */
#include "desktop/platform/headless/headless_shortcuts.h"

#include <algorithm>

namespace quillory::platform {

void HeadlessShortcuts::set_handler(Pressed handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// Counts the call before checking anything, so refused grabs show up in grab_calls too. A chord
// held elsewhere is refused first, then one already in grabs_, which keeps each chord there at
// most once.
std::expected<void, std::string> HeadlessShortcuts::grab(const KeyChord& chord, int action) {
  std::lock_guard lock(mutex_);
  ++grab_calls_;
  const auto same = [&](const auto& c) { return c == chord; };
  if (std::ranges::any_of(elsewhere_, same)) return std::unexpected("the key combination is held by another client");
  if (std::ranges::any_of(grabs_, [&](const Grab& g) { return g.chord == chord; })) {
    return std::unexpected("the key combination is already grabbed");
  }
  grabs_.push_back({chord, action});
  return {};
}

// A scripted failure returns before the lookup, so the grab stays in place and the chord can still
// be pressed.
std::expected<void, std::string> HeadlessShortcuts::release(const KeyChord& chord) {
  std::lock_guard lock(mutex_);
  if (fail_releases_) return std::unexpected("the release failed");
  auto it = std::ranges::find_if(grabs_, [&](const Grab& g) { return g.chord == chord; });
  if (it == grabs_.end()) return std::unexpected("the key combination is not grabbed");
  grabs_.erase(it);
  return {};
}

void HeadlessShortcuts::hold_elsewhere(const KeyChord& chord) {
  std::lock_guard lock(mutex_);
  elsewhere_.push_back(chord);
}

void HeadlessShortcuts::fail_releases(bool fail) {
  std::lock_guard lock(mutex_);
  fail_releases_ = fail;
}

std::vector<HeadlessShortcuts::Grab> HeadlessShortcuts::grabs() const {
  std::lock_guard lock(mutex_);
  return grabs_;
}

int HeadlessShortcuts::grab_calls() const {
  std::lock_guard lock(mutex_);
  return grab_calls_;
}

bool HeadlessShortcuts::press(const KeyChord& chord) {
  Pressed handler;
  std::optional<int> action;
  {
    std::lock_guard lock(mutex_);
    for (const auto& g : grabs_) {
      if (g.chord == chord) action = g.action;
    }
    // Copied under the lock and called after it, since a handler that calls grab or release would
    // otherwise deadlock on mutex_.
    handler = handler_;
  }
  if (!action || !handler) return false;
  handler(*action);
  return true;
}

}  // namespace quillory::platform
