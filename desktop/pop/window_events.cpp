/*
 * Passes each shell event to the main window's part and then to the Pop window's, and returns the
 * first part's answer.
 */
#include "desktop/pop/window_events.h"

#include "desktop/pop/pop_window.h"
#include "desktop/sync_worker/sync_worker.h"
#include "desktop/windows/main_window_close.h"
#include "desktop/windows/main_window_placement.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {

bool window_event_dispatch(const std::shared_ptr<AppHandle>& handle, std::string_view label,
                           platform::WindowEventKind kind) {
  const bool keep = main_window_on_event(handle, label, kind);
  if (label == kMainWindowLabel && kind == platform::WindowEventKind::displays_changed) placement_displays_changed(handle);
  pop_window_event(handle, label, kind);
  // The sync worker hears of the main window's end only after both window parts have handled the
  // event.
  if (label == kMainWindowLabel && kind == platform::WindowEventKind::destroyed) {
    sync_worker_notify(*handle, {SyncMessageKind::main_window, 0});
  }
  return keep;
}

}  // namespace quillory::desktop
