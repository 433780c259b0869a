// The sealed form of a note body as it travels inside a note file: the key id
// and the nonces and ciphertexts of the body and its label, never plain text.
// Members the reader does not know are kept and written back. Pure functions;
// any thread.
#pragma once

#include <optional>

#include "core/json/value/json_value.h"
#include "core/sync/note_file.h"

namespace quillory {

// None unless `value` is an object with "keyId" (1 to 64 characters), "nonce"
// and "labelNonce" (Base64 of 12 bytes), "ct" and "labelCt" (Base64 of at
// least 16 bytes: ciphertext and tag).
[[nodiscard]] std::optional<SealedBody> sync_sealed_body_read(const nlohmann::json& value);

// The kept members with the five known ones set over them.
[[nodiscard]] nlohmann::json sync_sealed_body_write(const SealedBody& body);

}  // namespace quillory
