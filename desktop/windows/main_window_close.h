// Closing the main window, the page's flush, and quitting.
//
// A close request of the main window is refused by the shell (the window
// stays) and its size and place are saved; a second request while one is
// being handled is swallowed. The close body, on the blocking pool under the
// close lock, hides the window at once and reads `closeToTray` (true when it
// cannot be read): on, it flushes the page, locks the Vault with reason tray,
// destroys the window (waiting up to 2 seconds) and locks again if an unlock
// came meanwhile; off, or with no tray host on the desktop to bring the
// window back from, it closes the Pop window, flushes and exits with 0.
// Quitting closes the Pop window, hides and flushes an existing main window
// and exits with 0.
//
// A flush locks the Vault with reason tray, sends "flush-request" with a new
// id (counting up from 1) to the main window and waits up to 3 seconds for
// `flush_done` with that id; only the newest flush waits.
//
// Threads: main_window_on_event runs on the shell's loop and never waits;
// the close body, the flush and the quit body run on the blocking pool;
// main_window_flush_ack on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/platform/window_shell.h"
#include "desktop/windows/main_window.h"

namespace quillory::desktop {

inline constexpr std::chrono::milliseconds kFlushTimeout{3000};

// How closing and quitting close the Pop window and drop its kept text; the
// Pop module registers it.
struct PopWindowCloser {
  std::function<void()> close;
};

// True when no acknowledgement came.
bool main_window_flush(AppHandle& handle, AppState& app, MainWindowState& state);
// The body of flush_done: true when it was delivered to the waiting flush.
[[nodiscard]] bool main_window_flush_ack(MainWindowState& state, std::string_view calling_window, std::uint64_t id);
void main_window_save_state(AppHandle& handle);
// Answers whether to keep the window (true for a main window's close request).
[[nodiscard]] bool main_window_on_event(const std::shared_ptr<AppHandle>& handle, std::string_view label,
                                        platform::WindowEventKind kind);
void main_window_close_to_tray(AppHandle& handle);
void app_quit(const std::shared_ptr<AppHandle>& handle);
void app_quit_task(AppHandle& handle);

}  // namespace quillory::desktop
