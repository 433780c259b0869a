/*
 * Answers join the back of one deque and leave by a matching collect or by eviction at the front,
 * with total_ adjusted under the lock each time.
 */
#include "desktop/platform/gtk/held_bytes.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "desktop/app_context/random_text.h"

namespace quillory::platform::gtk {

std::optional<std::string> HeldBytes::hold(std::string bytes) {
  // 128 random bits: a token cannot be guessed, only received in the reply.
  auto token = app_context::random_hex(16);
  if (!token) return std::nullopt;
  std::lock_guard lock(mutex_);
  total_ += bytes.size();
  held_.emplace_back(*token, std::move(bytes));
  // The size() > 1 test spares the entry just added, so an answer larger than max_bytes_ is kept
  // alone.
  while (held_.size() > 1 && (held_.size() > max_held_ || total_ > max_bytes_)) {
    total_ -= held_.front().second.size();
    held_.pop_front();
  }
  return token;
}

std::optional<std::string> HeldBytes::collect(std::string_view token) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(held_.begin(), held_.end(), [token](const auto& item) {
    return item.first.size() == token.size() && CRYPTO_memcmp(item.first.data(), token.data(), token.size()) == 0;
  });
  if (found == held_.end()) return std::nullopt;
  std::string bytes = std::move(found->second);
  // Counted from the new owner, since the moved-from string's size is unspecified.
  total_ -= bytes.size();
  held_.erase(found);
  return bytes;
}

}  // namespace quillory::platform::gtk
