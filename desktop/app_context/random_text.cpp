/*
 * Draws bytes from OpenSSL's generator and spells each as two hex digits.
 */
#include "desktop/app_context/random_text.h"

#include <openssl/rand.h>

#include <vector>

namespace quillory::app_context {

std::optional<std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    // The high four bits come first: 0x2f gives "2", then "f".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace quillory::app_context
