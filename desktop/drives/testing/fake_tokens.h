// FakeTokens: an AccessTokens for tests that counts its refreshes, hands out
// "token-1", "token-2", ... and fails on demand.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "desktop/drives/http/access_tokens.h"

namespace quillory::desktop::testing {

class FakeTokens : public AccessTokens {
 public:
  std::expected<SecretText, TokenFailure> token(DriveProvider provider, std::string_view key) override;
  void forget(DriveProvider provider, std::string_view key, std::string_view refused) override;

  void fail_with(std::optional<TokenFailure> failure);
  // The cached token becomes `text`, as a token endpoint might answer it.
  void hand_out(std::string text);
  [[nodiscard]] int refreshes() const;
  [[nodiscard]] int forgets() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> cached_;
  std::optional<TokenFailure> failure_;
  int refreshes_ = 0;
  int forgets_ = 0;
};

}  // namespace quillory::desktop::testing
