// What the window code finds through the application handle: the shell's
// window operations, the event target for events to one window, and the
// window-state file. Each answers none while not registered (tests and the
// test host may leave any of them out).
// Threads: any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/app_handle.h"
#include "desktop/platform/shell.h"
#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

// Where the windows' saved places live; registered at start-up.
struct WindowStateFile {
  std::optional<std::filesystem::path> path;
};

[[nodiscard]] inline std::shared_ptr<platform::WindowShell> window_shell(const AppHandle& handle) {
  return handle.state<platform::WindowShell>();
}

// Sends an event to the one window labelled `label`; an error when the shell
// is not there to carry it.
[[nodiscard]] inline platform::ShellStatus window_emit(const AppHandle& handle, std::string_view label,
                                                       std::string_view event, std::string payload_json) {
  auto target = handle.state<platform::EventTarget>();
  if (!target) return std::unexpected(std::string("the shell is not running"));
  target->emit_to(label, event, std::move(payload_json));
  return {};
}

}  // namespace quillory::desktop
