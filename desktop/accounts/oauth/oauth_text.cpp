/*
 * Turns bytes into unpadded base64url and builds the sign-in texts on it, and separately undoes
 * form encoding. Both oauth_random_text and oauth_code_challenge pass raw bytes through base64url
 * and zero that buffer before returning. form_decode shares nothing with them but the file, and
 * relies on hex_value to tell a real escape from a stray "%".
 */
#include "desktop/accounts/oauth/oauth_text.h"

#include <openssl/rand.h>

#include <array>
#include <vector>

#include "core/crypto/sha256.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // No digit is negative, so form_decode can test for "not hex" with >= 0.
  return -1;
}

}  // namespace

std::string base64url(std::span<const std::uint8_t> bytes) {
  std::string out;
  // The exact unpadded length, 4n/3 rounded up: 32 bytes give 130 / 3 = 43 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left over fills two characters (8 bits plus 4 zero bits), two bytes fill three.
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<SecretText> oauth_random_text(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  const bool ok = RAND_bytes(raw.data(), static_cast<int>(raw.size())) == 1;
  std::string text = ok ? base64url(raw) : std::string();
  // Runs before the failure return, so the buffer is zeroed on both paths.
  OPENSSL_cleanse(raw.data(), raw.size());
  if (!ok) return std::nullopt;
  return SecretText::take(text);
}

std::string oauth_code_challenge(std::string_view verifier) {
  auto digest = sha256_digest(verifier);
  std::string out = base64url(digest);
  OPENSSL_cleanse(digest.data(), digest.size());
  return out;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      // "+" is handled on the raw text, so an escaped plus survives: "a%2Bb+c" gives "a+b c".
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quillory::desktop
