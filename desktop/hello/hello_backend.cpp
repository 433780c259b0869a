/*
 * Wraps a native sign-in function that takes raw pointers and answers with a number. Each
 * HelloBackend method picks an operation number and supplies the 32-byte buffers, call widens the
 * name and makes the native call, and hello_error_of turns a nonzero code into an error with a
 * message for the user. available skips that last step and reduces the code to yes or no.
 */
#include "desktop/hello/hello_backend.h"

#include <array>
#include <string>

namespace quillory::desktop {

namespace {

std::u16string utf16_of(std::string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  // Going through unsigned char stops a byte above 0x7F from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Failures on this side become native codes too: no function set is 1 and an exception is 4, so
// callers have only a number to check.
int call(const HelloNativeCall& native, std::int32_t op, const void* window, std::string_view name,
         const std::uint8_t* challenge, std::uint8_t* out) {
  if (!native) return 1;
  try {
    const auto wide = utf16_of(name);
    return native(op, window, wide.c_str(), challenge, out);
  } catch (...) {
    return 4;
  }
}

}  // namespace

// Code 1 and the default share an error code but not a message: only 1 tells the user what the
// system lacks.
CommandError hello_error_of(int native_code) {
  switch (native_code) {
    case 1:
      return command_error_new("hello_unavailable",
                               "System sign-in needs a running system keyring and Quillory's polkit action. You can "
                               "always use your passphrase.");
    case 2:
      return command_error_new("hello_canceled",
                               "System sign-in was canceled. Use your passphrase instead, or try again.");
    case 3:
      return hello_changed_error();
    default:
      return command_error_new("hello_unavailable", "System sign-in is unavailable. Use your passphrase instead.");
  }
}

CommandError hello_changed_error() {
  return command_error_new("hello_changed",
                           "Your system sign-in secret changed. Enter your passphrase, then turn system sign-in unlock "
                           "on again.");
}

CommandError hello_window_error() {
  return command_error_new("hello_window", "Open the main Quillory window to use system sign-in.");
}

bool HelloBackend::available() const {
  std::array<std::uint8_t, 32> none{};
  return call(native_, 0, window_, "", none.data(), none.data()) == 0;
}

Answer<SecretBytes> HelloBackend::sign(std::string_view credential, std::span<const std::uint8_t> challenge,
                                       bool create) const {
  // The native call gets a bare pointer with no length, so the size has to be checked here.
  if (challenge.size() != 32) return std::unexpected(hello_changed_error());
  SecretBytes key(32);
  const int code = call(native_, create ? 1 : 2, window_, credential, challenge.data(), key.data());
  if (code != 0) return std::unexpected(hello_error_of(code));
  return key;
}

Answer<void> HelloBackend::remove(std::string_view credential) const {
  std::array<std::uint8_t, 32> none{};
  // No parent window is passed for a removal, even when the backend holds one.
  const int code = call(native_, 3, nullptr, credential, none.data(), none.data());
  if (code != 0) return std::unexpected(hello_error_of(code));
  return {};
}

}  // namespace quillory::desktop
