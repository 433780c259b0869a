/*
 * Hands out one cached token whatever the provider or key, making a new numbered one only when the
 * cache is empty. A set failure wins over a cached token.
 */
#include "desktop/drives/testing/fake_tokens.h"

namespace quillory::desktop::testing {

std::expected<SecretText, TokenFailure> FakeTokens::token(DriveProvider, std::string_view) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  if (!cached_) cached_ = "token-" + std::to_string(++refreshes_);
  return SecretText(*cached_);
}

void FakeTokens::forget(DriveProvider, std::string_view, std::string_view refused) {
  std::lock_guard lock(mutex_);
  ++forgets_;
  // Only the token that was refused is dropped, so a late refusal of an older one leaves its
  // successor cached.
  if (cached_ == refused) cached_.reset();
}

void FakeTokens::fail_with(std::optional<TokenFailure> failure) {
  std::lock_guard lock(mutex_);
  failure_ = failure;
}

void FakeTokens::hand_out(std::string text) {
  std::lock_guard lock(mutex_);
  cached_ = std::move(text);
}

int FakeTokens::refreshes() const {
  std::lock_guard lock(mutex_);
  return refreshes_;
}

int FakeTokens::forgets() const {
  std::lock_guard lock(mutex_);
  return forgets_;
}

}  // namespace quillory::desktop::testing
