// The per-window init script: runs in the top document before any page
// script and defines the frozen `window.__QUILLORY_SHELL__` the page talks
// to the back end through (label, invoke, listen, convertFileSrc, deliver).
// Calls go to the "quillory" script-message handler, whose reply is the
// answer envelope (for a bytes answer, the token the bytes are collected
// with from the ipc scheme, resolving with an ArrayBuffer); events arrive
// through `deliver` as arguments, never as script text. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory::platform::gtk {

// The name of the script-message handler the script posts to.
inline constexpr std::string_view kBridgeHandlerName = "quillory";

// The init script with the window's label baked in.
[[nodiscard]] std::string bridge_init_script(std::string_view label);

// The body of the function the shell calls to hand an event to a page; its
// arguments `event` and `payload` are passed as data.
inline constexpr std::string_view kDeliverCall = "window.__QUILLORY_SHELL__.deliver(event, payload);";

}  // namespace quillory::platform::gtk
