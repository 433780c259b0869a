#include "desktop/payloads/secret_text.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

namespace quillory {

SecretText::SecretText(std::string_view text)
    : data_(text.empty() ? nullptr : new char[text.size()]), size_(text.size()) {
  if (size_ != 0) std::memcpy(data_.get(), text.data(), size_);
}

SecretText::SecretText(SecretText&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SecretText::~SecretText() { wipe(); }

void SecretText::wipe() noexcept {
  if (data_ && size_ != 0) OPENSSL_cleanse(data_.get(), size_);
  data_.reset();
  size_ = 0;
}

SecretText SecretText::take(std::string& source) {
  SecretText out(source);
  wipe_string(source);
  return out;
}

void wipe_string(std::string& text) noexcept {
  // The capacity covers bytes past the used length that an earlier, longer
  // value may have left behind (the short-string buffer included).
  if (text.capacity() != 0) OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

}  // namespace quillory
