// What Hello unlock needs from the platform: the native component's entry
// point and a way to ask a window whether it is shown and for its native
// handle. The program fills it in once; tests pass a native call over a fake
// verifier and a window table.
// Plain values; both functions may be called from the blocking pool.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quillory::desktop {

// The native component's one entry: op 0 to 3, the parent window (may be
// null), the credential name (NUL-terminated UTF-16), a 32-byte challenge and
// a 32-byte out buffer; answers 0 done, 1 unsupported, 2 canceled, 3 not
// found, 4 other.
using HelloNativeCall = std::function<int(std::int32_t op, const void* window, const char16_t* credential,
                                          const std::uint8_t* challenge, std::uint8_t* out)>;

struct HelloWindow {
  bool visible = false;
  const void* handle = nullptr;  // null: the window has no native handle
};

struct HelloHost {
  HelloNativeCall native;
  // The window with that label; none when it cannot be asked.
  std::function<std::optional<HelloWindow>(std::string_view label)> window;
};

}  // namespace quillory::desktop
