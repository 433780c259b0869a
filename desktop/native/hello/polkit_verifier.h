// PolkitVerifier: the UserVerifier of the program. It checks this process
// for the Hello action at the system's polkit authority with user interaction
// allowed, so the desktop's polkit agent asks for the password or a
// fingerprint (the action's policy asks for the user's own: auth_self).
//
// Threads: blocking calls on the system bus; any thread but the GTK loop's.
#pragma once

#include "desktop/native/hello/user_verifier.h"

namespace quillory::native {

// polkit's answer as a verdict. Not authorized though the user could have
// been asked (a challenge) means no agent was there to ask: unavailable.
[[nodiscard]] UserVerifier::Verdict polkit_verdict(bool authorized, bool challenge, bool dismissed);

class PolkitVerifier final : public UserVerifier {
 public:
  bool action_known() override;
  Verdict verify(const void* window) override;
};

}  // namespace quillory::native
