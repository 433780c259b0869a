// The open-note hand-over: another part of the back end (Claude's request to
// open a note) asks for a note to be shown. Only the page can open it, so the
// id is kept as pending (the newest request wins), every window is told with
// "open-note" (null payload; the id never travels in the event) and the main
// window is shown or made. The main page takes the id once with
// `take_open_note`; a page made after the request finds it still pending.
// When the window could not be opened, the id is dropped unless a newer
// request replaced it meanwhile.
//
// Threads: open_note_request returns at once from any thread; the mutex is
// held only to replace, take or compare-and-clear the id.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/app_handle.h"

namespace quillory::desktop {

class PendingOpenNote {
 public:
  void replace(std::string id);
  // The main window's take; any other window takes nothing.
  [[nodiscard]] std::optional<std::string> take(std::string_view calling_window);
  void clear_if(std::string_view id);

 private:
  std::mutex mutex_;
  std::optional<std::string> id_;
};

void open_note_request(const std::shared_ptr<AppHandle>& handle, std::string note_id);

}  // namespace quillory::desktop
