// The texts of a sign-in: random values written in unpadded base64url (the
// PKCE code verifier, the state), the S256 code challenge, and the reading of
// a URL form-encoded query. Pure functions but for the random source; any
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

// RFC 4648 base64url ("-" and "_"), no "=" padding.
[[nodiscard]] std::string base64url(std::span<const std::uint8_t> bytes);

// `bytes` bytes of the system's cryptographically secure generator in
// base64url; the raw bytes are zeroed once encoded. None when the generator
// fails.
[[nodiscard]] std::optional<SecretText> oauth_random_text(std::size_t bytes);

// base64url of the SHA-256 digest of the verifier's text: 43 characters.
[[nodiscard]] std::string oauth_code_challenge(std::string_view verifier);

// One value of a form-encoded text: "+" is a blank, %XX a byte (a "%" not
// followed by two hex digits stays as it is).
[[nodiscard]] std::string form_decode(std::string_view text);

}  // namespace quillory::desktop
