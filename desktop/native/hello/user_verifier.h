// UserVerifier: asks whether the person at the desktop is the user, before a
// Hello secret is released. The program's own verifier asks polkit (its agent
// prompts for the password or a fingerprint); tests use a fake.
//
// Threads: `verify` blocks until the user has answered; call it on the
// blocking pool only. Implementations are safe to call from several threads.
#pragma once

#include <cstdint>

namespace quillory::native {

// The polkit action Hello unlock asks for.
inline constexpr const char* kHelloAction = "com.tallowmere.quillory.vault-hello";

class UserVerifier {
 public:
  enum class Verdict : std::uint8_t { authorized, dismissed, denied, unavailable };
  virtual ~UserVerifier() = default;
  // Whether the authority is reachable and knows the action.
  [[nodiscard]] virtual bool action_known() = 0;
  // Asks, with user interaction allowed. `window` is the parent window's handle.
  [[nodiscard]] virtual Verdict verify(const void* window) = 0;
};

}  // namespace quillory::native
