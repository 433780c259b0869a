// hello_native: the program's one entry to Hello unlock on Linux.
//
//   int code = hello_native(op, window, name, challenge, out);
//
// op 0: 0 when the Secret Service is reachable and the polkit authority knows
// the Hello action, else 1.
// op 1 (enrol) and op 2 (sign): the same availability test (1), a window, a
// name, a challenge and an out buffer (4 when one is missing), then the
// name's secret looked up before anyone is asked: op 1 refuses a name that
// already has one (4), op 2 a name without one (3). Then the user's
// verification (dismissed or denied: 2; no agent to ask: 1). Op 1 stores 32
// fresh random bytes under the name; op 2 uses the stored secret. Both then write
// SHA-256(HMAC-SHA-256(secret, challenge)) to `out`: the Hello key.
// op 3: deletes the name's secret; one already gone counts as deleted (0).
// Any other failure is 4; an unreachable Secret Service is 1.
//
// Unlike a hardware-bound key, the secret sits in the user's keyring: any
// program of the user can read it while the keyring is unlocked.
//
// `hello_native_with` takes the verifier (tests pass a fake); `hello_native`
// uses polkit. No state between calls; the secret, the signature and the key
// live only in SecretBytes. Threads: blocking; the blocking pool only.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/native/hello/user_verifier.h"

namespace quillory::native {

// `why`, when given, says why the keyring could not keep a new secret (op
// 1 answering 1 or 4 after the user said yes); empty otherwise.
[[nodiscard]] int hello_native_with(UserVerifier& verifier, std::int32_t op, const void* window,
                                    const char16_t* credential, const std::uint8_t* challenge, std::uint8_t* out,
                                    std::string* why = nullptr);

// hello_native, with the reason above.
[[nodiscard]] int hello_native_explained(std::int32_t op, const void* window, const char16_t* credential,
                                         const std::uint8_t* challenge, std::uint8_t* out, std::string& why);

}  // namespace quillory::native

extern "C" int hello_native(std::int32_t op, const void* window, const char16_t* credential,
                            const std::uint8_t* challenge, std::uint8_t* out);
