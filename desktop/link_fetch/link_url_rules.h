// The link checks with the public-address rule as a parameter, for the
// fetcher, whose loopback-test form (LinkFetcher's test access) switches the
// rule off. Commands use link_url_check.h, which always applies it.
#pragma once

#include <expected>
#include <string_view>

#include "desktop/link_fetch/link_url_check.h"

namespace quillory::desktop::link_fetch_rules {

[[nodiscard]] std::expected<LinkUrl, CommandError> url_check(std::string_view text, bool local_allowed);
[[nodiscard]] std::expected<LinkEndpoints, CommandError> addresses_check(LinkEndpoints endpoints,
                                                                          bool local_allowed);

}  // namespace quillory::desktop::link_fetch_rules
