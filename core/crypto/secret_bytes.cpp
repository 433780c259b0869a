/*
 * Overwrites memory in place through OPENSSL_cleanse, without freeing it; null or empty input is
 * left alone.
 */
#include "core/crypto/secret_bytes.h"

#include <openssl/crypto.h>

namespace quillory {

void secret_wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void secret_wipe(std::string& text) noexcept {
  if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

}  // namespace quillory
