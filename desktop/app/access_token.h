// AccessToken: a drive account's access token held in memory with the
// monotonic instant it runs out. A lifetime too large to add to now saturates
// at the clock's maximum. Plain value; any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quillory::desktop {

struct AccessToken {
  std::string token;
  std::string account_name;
  std::chrono::steady_clock::time_point expires;
};

[[nodiscard]] AccessToken access_token_new(std::string_view token, std::string account_name,
                                           std::chrono::seconds lifetime);

}  // namespace quillory::desktop
