/*
 * Turns a numbered operation into Secret Service and verifier calls, and every outcome into one of
 * five codes. An enrolment or a signing passes the availability test, the argument checks, the
 * secret's lookup and the user's verification, in that order, and only then is a key derived.
 * Deleting a named secret leaves early, with no verifier involved. The exported C function and the
 * explained variant both end in the same routine, which takes its verifier as a parameter.
 */
#include "desktop/native/hello/hello_native.h"

#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <optional>
#include <string>

#include "core/crypto/secret_bytes.h"
#include "core/crypto/sha256.h"
#include "desktop/native/hello/polkit_verifier.h"
#include "desktop/native/hello/secret_service.h"

namespace quillory::native {

namespace {

constexpr int kDone = 0, kUnsupported = 1, kCanceled = 2, kNotFound = 3, kOther = 4;
constexpr std::size_t kSecretBytes = 32;

// Credential names are ASCII by their rule; anything else is refused.
std::optional<std::string> ascii_name(const char16_t* name) {
  if (name == nullptr) return std::nullopt;
  std::string out;
  for (const char16_t* p = name; *p != 0; ++p) {
    // Checked before the narrowing cast, which would let different names meet: 0x0141 would become
    // 0x41, the letter A.
    if (*p >= 0x80) return std::nullopt;
    out.push_back(static_cast<char>(*p));
  }
  return out;
}

// Reads exactly 32 bytes of challenge and writes 32 bytes to out, so both buffers must be that
// long. On failure out is left untouched.
int key_from_secret(const SecretBytes& secret, const std::uint8_t* challenge, std::uint8_t* out) {
  SecretBytes sign(32);
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), challenge, 32, sign.data(), &length) ==
          nullptr ||
      length != 32) {
    return kOther;
  }
  auto key = sha256_digest(sign.span());
  std::copy(key.begin(), key.end(), out);
  // The digest is a plain local, so its bytes are wiped by hand once they are copied out.
  secret_wipe(key.data(), key.size());
  return kDone;
}

// Stores a fresh secret under the name (none is there: looked up before)
// and answers the key it gives.
int enrol(const std::string& name, const std::uint8_t* challenge, std::uint8_t* out, std::string& why) {
  SecretBytes secret(kSecretBytes);
  if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) return kOther;
  // Stored before the key is derived: a caller never receives a key whose secret was not kept.
  const auto stored = secret_service_store(name, secret, why);
  if (stored == SecretOutcome::unreachable) return kUnsupported;
  if (stored != SecretOutcome::done) return kOther;
  why.clear();
  return key_from_secret(secret, challenge, out);
}

}  // namespace

int hello_native_with(UserVerifier& verifier, std::int32_t op, const void* window, const char16_t* credential,
                      const std::uint8_t* challenge, std::uint8_t* out, std::string* why) {
  std::string kept_why;
  if (why != nullptr) why->clear();
  try {
    // Deletion by name comes before the availability test, so it works without the polkit action
    // and asks nobody.
    if (op == 3 && credential != nullptr) {
      auto name = ascii_name(credential);
      if (!name) return kOther;
      const auto cleared = secret_service_clear(*name);
      if (cleared == SecretOutcome::done) return kDone;
      return cleared == SecretOutcome::unreachable ? kUnsupported : kOther;
    }
    if (op < 0 || op > 3) return kOther;
    if (!secret_service_reachable() || !verifier.action_known()) return kUnsupported;
    if (op == 0) return kDone;
    // Reached only with a null credential, and only when the availability test passed; otherwise
    // that case has already answered 1.
    if (op == 3) return kOther;  // no name
    auto name = ascii_name(credential);
    if (!name || window == nullptr || challenge == nullptr || out == nullptr) return kOther;
    // The credential is looked up before the user is asked: a missing one
    // (or, to enrol, one already there) answers at once.
    auto found = secret_service_lookup(*name);
    // The lookup gives either a secret or an outcome. Past this block op 1 is known to have no
    // secret, and op 2 holds one of 32 bytes, so the std::get before signing cannot throw.
    if (auto* o = std::get_if<SecretOutcome>(&found)) {
      if (*o == SecretOutcome::unreachable) return kUnsupported;
      if (*o != SecretOutcome::missing) return kOther;
      if (op == 2) return kNotFound;
    } else if (op == 1) {
      return kOther;  // never replaces a stored secret
    } else if (std::get<SecretBytes>(found).size() != kSecretBytes) {
      return kOther;
    }
    switch (verifier.verify(window)) {
      case UserVerifier::Verdict::authorized:
        break;
      case UserVerifier::Verdict::dismissed:
      case UserVerifier::Verdict::denied:
        return kCanceled;
      case UserVerifier::Verdict::unavailable:
        return kUnsupported;
    }
    if (op == 2) return key_from_secret(std::get<SecretBytes>(found), challenge, out);
    // The reason is gathered in a local string because the caller's pointer may be null.
    const int code = enrol(*name, challenge, out, kept_why);
    if (why != nullptr) *why = std::move(kept_why);
    return code;
  } catch (...) {
    return kOther;
  }
}

int hello_native_explained(std::int32_t op, const void* window, const char16_t* credential,
                           const std::uint8_t* challenge, std::uint8_t* out, std::string& why) {
  // One verifier serves all calls; the language makes its first construction happen once even when
  // threads race to it.
  static PolkitVerifier verifier;
  return hello_native_with(verifier, op, window, credential, challenge, out, &why);
}

}  // namespace quillory::native

extern "C" int hello_native(std::int32_t op, const void* window, const char16_t* credential,
                            const std::uint8_t* challenge, std::uint8_t* out) {
  std::string ignored;
  return quillory::native::hello_native_explained(op, window, credential, challenge, out, ignored);
}
