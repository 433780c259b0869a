/*
 * Stamps a token with its expiry on the steady clock, which wall-clock changes do not move.
 */
#include "desktop/app/access_token.h"

namespace quillory::desktop {

AccessToken access_token_new(std::string_view token, std::string account_name, std::chrono::seconds lifetime) {
  using Clock = std::chrono::steady_clock;
  const auto now = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  // Compared before adding, since the sum could overflow the clock's range; a lifetime of zero
  // expires at now.
  const auto expires = lifetime >= room ? Clock::time_point::max()
                                        : now + std::chrono::duration_cast<Clock::duration>(lifetime);
  return AccessToken{std::string(token), std::move(account_name), expires};
}

}  // namespace quillory::desktop
