// HelloBackend: every Hello operation goes through it. It holds the native
// call and one parent window (or none) and turns the native result codes into
// the commands' errors:
//   1 -> hello_unavailable (no keyring or polkit action / not set up), 2 -> hello_canceled,
//   3 -> hello_changed, 4 or anything else -> hello_unavailable.
// The Hello key comes back in SecretBytes; the out buffer is wiped.
// Threads: blocking (a prompt waits for the user); the blocking pool only.
#pragma once

#include <span>
#include <string_view>

#include "core/crypto/secret_bytes.h"
#include "desktop/app/accessors.h"
#include "desktop/hello/hello_host.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogHello = "quillory_desktop_lib::hello";

class HelloBackend {
 public:
  HelloBackend(HelloNativeCall native, const void* window) : native_(std::move(native)), window_(window) {}

  // Op 0; any failure reads as false.
  [[nodiscard]] bool available() const;
  // Op 1 (create) or 2; a challenge that is not 32 bytes is hello_changed
  // without calling.
  [[nodiscard]] Answer<SecretBytes> sign(std::string_view credential, std::span<const std::uint8_t> challenge,
                                         bool create) const;
  // Op 3.
  [[nodiscard]] Answer<void> remove(std::string_view credential) const;

 private:
  HelloNativeCall native_;
  const void* window_;
};

[[nodiscard]] CommandError hello_error_of(int native_code);
[[nodiscard]] CommandError hello_changed_error();
[[nodiscard]] CommandError hello_window_error();

}  // namespace quillory::desktop
