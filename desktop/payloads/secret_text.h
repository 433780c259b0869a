// SecretText: an owned text that wipes itself.
//
// Passphrases and revealed Vault text that arrive in or leave through a
// command payload are held in a SecretText. Its bytes live in one heap buffer
// that is never reallocated and is overwritten with zero bytes when the value
// is destroyed or assigned over, on every path (a failed read included, since
// the destructor runs during unwinding of the reader's result). It can be
// moved but not copied, so no second copy of the secret is made behind the
// owner's back. Not thread-safe; own it from one thread at a time.
//
// For a plain std::string that held a secret: wipe_string, and WipeOnExit,
// which wipes it when its scope ends.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillory {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text);
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  ~SecretText();

  // Takes the text out of `source` and wipes what `source` held (its whole
  // buffer, not only the used length) before leaving it empty.
  [[nodiscard]] static SecretText take(std::string& source);

  [[nodiscard]] std::string_view view() const { return {data_.get(), size_}; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  // Wipes and empties now, before the value goes out of scope.
  void wipe() noexcept;

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Overwrites a std::string's whole buffer with zero bytes and empties it.
void wipe_string(std::string& text) noexcept;

// Zeroes a text buffer when the scope ends, however it ends: answers that
// carry a secret build their text in a plain std::string first.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { wipe_string(text_); }

 private:
  std::string& text_;
};

}  // namespace quillory
