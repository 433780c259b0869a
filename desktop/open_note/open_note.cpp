/*
 * Carries a requested note id to the main page through one mutex-guarded slot that a request fills
 * and a take or a failed window empties.
 */
#include "desktop/open_note/open_note.h"

#include "desktop/app/app_state.h"
#include "desktop/windows/main_window.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {

void PendingOpenNote::replace(std::string id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}

std::optional<std::string> PendingOpenNote::take(std::string_view calling_window) {
  if (calling_window != kMainWindowLabel) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto id = std::move(id_);
  // A moved-from optional still counts as set; without the reset a second take would return a
  // leftover string.
  id_.reset();
  return id;
}

void PendingOpenNote::clear_if(std::string_view id) {
  std::lock_guard lock(mutex_);
  // If A's window fails after B was requested, the slot holds B and is left alone.
  if (id_ && *id_ == id) id_.reset();
}

void open_note_request(const std::shared_ptr<AppHandle>& handle, std::string note_id) {
  auto app = handle->state<AppState>();
  auto pending = handle->state<PendingOpenNote>();
  if (app && pending) {
    // Stored before the event goes out, so a page that reacts to it at once finds the id.
    pending->replace(note_id);
    app->events->emit("open-note", "null");
  }
  main_window_open_note_spawn(handle, [pending, id = std::move(note_id)] {
    if (pending) pending->clear_if(id);
  });
}

}  // namespace quillory::desktop
