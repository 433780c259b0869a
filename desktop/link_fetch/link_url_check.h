// The rules every address of a link-title fetch passes: the link and each
// redirect target (link_url_check), every address a host resolves to
// (address_is_public) and the list a request may connect to
// (link_addresses_check). Each refusal is the one link_title error, so a
// note's link can never make the program probe the local network.
//
//   auto url = link_url_check("example.com/a#top");  // https://example.com/a
//   if (!address_is_public(asio::ip::make_address("10.1.2.3"))) ...
//
// URLs are parsed by libcurl's URL API. Pure functions; any thread.
#pragma once

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

inline constexpr std::size_t kLinkUrlMaxBytes = 4096;
inline constexpr std::size_t kLinkAddressesMax = 32;
inline constexpr std::string_view kLinkTitleMessage =
    "Could not fetch this title. The link still works; only public web pages are supported.";

// A URL that passed the check: its text without a fragment, the host as
// requests name it, and the port. The host is normalised once (no trailing
// dots, lower case, IDN names in their ASCII form, addresses in their
// standard text) and the text carries that same host.
struct LinkUrl {
  std::string text;
  std::string host;  // IPv6 literals without brackets
  std::uint16_t port = 0;
  bool host_is_address = false;
};

using LinkEndpoints = std::vector<asio::ip::tcp::endpoint>;

// {link_title, the message above, null}
[[nodiscard]] CommandError link_title_error();

[[nodiscard]] std::expected<LinkUrl, CommandError> link_url_check(std::string_view text);
[[nodiscard]] bool address_is_public(const asio::ip::address& address);
// 1 to 32 endpoints, every address public; the same list back.
[[nodiscard]] std::expected<LinkEndpoints, CommandError> link_addresses_check(LinkEndpoints endpoints);

}  // namespace quillory::desktop
