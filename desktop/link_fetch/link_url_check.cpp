/*
 * Decides which links and which resolved addresses may be fetched, and rewrites an accepted link
 * into the one form used afterwards. url_check parses the text with curl, normalises the host,
 * applies the address or name rules to it, and writes it back before taking the final text. A name
 * is not looked up here, so its addresses must pass addresses_check once they are resolved. The
 * two public functions run these rules with local_allowed false; true admits non-public addresses
 * but lifts no other rule. Every refusal is the same link_title error, so the caller does not
 * learn which rule failed.
 */
#include "desktop/link_fetch/link_url_check.h"

#include <curl/curl.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <system_error>

#include "desktop/link_fetch/link_url_rules.h"

namespace quillory::desktop {

namespace {

// Lets url_check return early at any step without leaking the curl handle.
struct UrlCheckCurluFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Curlu = std::unique_ptr<CURLU, UrlCheckCurluFree>;

// The unexpected value converts to either result type, so both rule functions can return it.
std::unexpected<CommandError> check_refused() { return std::unexpected(link_title_error()); }

// Copies the part and frees curl's string, so the caller owns plain text. An absent part gives
// nullopt, which url_check relies on to tell that a link has no user or password.
std::optional<std::string> url_part(CURLU* u, CURLUPart which, unsigned flags) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string text(out);
  curl_free(out);
  return text;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // The second byte decides: C2 85 (U+0085) is refused, while C2 A0 (no-break space) passes. A
    // byte from 80 to 9F after another lead byte belongs to an ordinary character and must not be
    // refused.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string ascii_lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values that
  // non-ASCII bytes have where char is signed.
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A host made only of dots becomes empty, which normalised_host then refuses.
std::string without_trailing_dots(std::string host) {
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

struct Idn2Free {
  void operator()(std::uint8_t* p) const { idn2_free(p); }
};

// The ASCII form of an IDN name: UTS #46 non-transitional processing, and
// transitional where that one disallows the name.
std::optional<std::string> idn_ascii(const std::string& name) {
  const auto* input = reinterpret_cast<const std::uint8_t*>(name.c_str());
  // The order matters: the transitional form is tried only after IDN2_DISALLOWED. Any other error
  // ends the loop with no result.
  for (const int flags : {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_NFC_INPUT | IDN2_TRANSITIONAL}) {
    std::uint8_t* out = nullptr;
    const int rc = idn2_lookup_u8(input, &out, flags);
    // Takes ownership before the result is examined, so each way out of the loop body frees the
    // buffer.
    const std::unique_ptr<std::uint8_t, Idn2Free> owned(out);
    if (rc == IDN2_OK && out != nullptr) return std::string(reinterpret_cast<const char*>(out));
    if (rc != IDN2_DISALLOWED) break;
  }
  return std::nullopt;
}

// The host once, in the form every check, the lookup and the request use: no
// trailing dots, no brackets, lower case, and an IDN name in its ASCII form
// (so "a.printer\uFF0Elocal" is checked as "a.printer.local"). libidn2 reads
// UTF-8 here, whatever the program's locale.
std::optional<std::string> normalised_host(std::string_view raw) {
  std::string host = ascii_lower(without_trailing_dots(std::string(raw)));
  // "[::1]" becomes "::1", the form that address_of can parse.
  if (host.starts_with('[')) host.erase(0, 1);
  if (host.ends_with(']')) host.pop_back();
  // Only names with non-ASCII bytes are converted; a name already in its "xn--" form stays as
  // written.
  if (std::ranges::any_of(host, [](unsigned char c) { return c >= 0x80; })) {
    auto ascii = idn_ascii(host);
    if (!ascii) return std::nullopt;
    // The conversion can turn characters such as U+FF0E into ASCII dots, so trailing dots may
    // appear only now and are stripped again.
    host = ascii_lower(without_trailing_dots(std::move(*ascii)));
  }
  if (host.empty()) return std::nullopt;
  return host;
}

// The ending brings its own leading dot, so ".local" matches "printer.local" but not "x.mylocal".
// The size test keeps the subtraction from wrapping around on a shorter host.
bool ends_with_label(std::string_view host, std::string_view ending) {
  return host.size() >= ending.size() && host.substr(host.size() - ending.size()) == ending;
}

// nullopt means the text is not an address, and url_check then treats it as a name. The error_code
// overload keeps that ordinary case from throwing.
std::optional<asio::ip::address> address_of(std::string_view host) {
  std::error_code ec;
  auto address = asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}

bool v4_public(const asio::ip::address_v4& address) {
  const auto a = address.to_uint();
  const auto in = [a](std::uint32_t net, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == net;
  };
  constexpr std::array<std::pair<std::uint32_t, int>, 13> kRefused{{
      {0x00000000, 8},   // 0.0.0.0/8
      {0x0A000000, 8},   // 10.0.0.0/8
      {0x64400000, 10},  // 100.64.0.0/10
      {0x7F000000, 8},   // 127.0.0.0/8
      {0xA9FE0000, 16},  // 169.254.0.0/16
      {0xAC100000, 12},  // 172.16.0.0/12
      {0xC0000000, 16},  // 192.0.0.0/16
      {0xC0586300, 24},  // 192.88.99.0/24
      {0xC0A80000, 16},  // 192.168.0.0/16
      {0xC6120000, 15},  // 198.18.0.0/15
      {0xC6336400, 24},  // 198.51.100.0/24
      {0xCB007100, 24},  // 203.0.113.0/24
      {0xA83F8110, 32},  // 168.63.129.16, the cloud hosts' own service address
  }};
  if ((a >> 24) >= 224) return false;
  return std::ranges::none_of(kRefused, [&](const auto& r) { return in(r.first, r.second); });
}

bool v6_public(const asio::ip::address_v6& address) {
  const auto b = address.to_bytes();
  const unsigned first = (unsigned{b[0]} << 8) | b[1];
  const unsigned second = (unsigned{b[2]} << 8) | b[3];
  if (first < 0x2000 || first > 0x3FFF) return false;
  // 6to4 addresses carry an IPv4 address inside, which the IPv4 rules would not see.
  if (first == 0x2002) return false;
  // The first test is 2001::/23, which includes Teredo; the second is the documentation range
  // 2001:db8::/32.
  if (first == 0x2001 && (second < 0x0200 || second == 0x0DB8)) return false;
  // This is 3fff::/20: the first 16 bits are fixed and the next 4 must be zero.
  if (first == 0x3FFF && second < 0x1000) return false;
  return true;
}

}  // namespace

CommandError link_title_error() { return CommandError{"link_title", std::string(kLinkTitleMessage), std::nullopt}; }

bool address_is_public(const asio::ip::address& address) {
  return address.is_v4() ? v4_public(address.to_v4()) : v6_public(address.to_v6());
}

std::expected<LinkUrl, CommandError> link_url_check(std::string_view text) {
  return link_fetch_rules::url_check(text, false);
}

std::expected<LinkEndpoints, CommandError> link_addresses_check(LinkEndpoints endpoints) {
  return link_fetch_rules::addresses_check(std::move(endpoints), false);
}

namespace link_fetch_rules {

std::expected<LinkUrl, CommandError> url_check(std::string_view text, bool local_allowed) {
  // Length and control characters are judged on the raw text, before curl parses it.
  if (text.size() > kLinkUrlMaxBytes || has_control(text)) return check_refused();
  std::string full(text);
  // A link such as "example.com/a" is read as https, since curl is given no flag to guess a
  // scheme.
  if (text.find("://") == std::string_view::npos) full = "https://" + full;

  Curlu u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, full.c_str(), 0) != CURLUE_OK) return check_refused();
  const auto scheme = url_part(u.get(), CURLUPART_SCHEME, 0);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return check_refused();
  if (url_part(u.get(), CURLUPART_USER, 0) || url_part(u.get(), CURLUPART_PASSWORD, 0)) return check_refused();
  const auto raw_host = url_part(u.get(), CURLUPART_HOST, 0);
  if (!raw_host || raw_host->empty()) return check_refused();

  const auto host = normalised_host(*raw_host);
  if (!host) return check_refused();

  LinkUrl url;
  if (const auto address = address_of(*host)) {
    // The only rule here that local_allowed lifts.
    if (!local_allowed && !address_is_public(*address)) return check_refused();
    url.host_is_address = true;
    url.host = address->to_string();
  } else {
    // A name without a dot, such as "localhost" or "printer", could be completed by the machine's
    // own search domains.
    if (host->find('.') == std::string::npos) return check_refused();
    for (std::string_view ending : {".localhost", ".local", ".internal", ".home", ".lan", ".onion"}) {
      if (ends_with_label(*host, ending)) return check_refused();
    }
    url.host = *host;
  }

  // The request names the host in exactly the form that was checked and
  // that the fetcher resolves and pins ("Example.COM." goes out as
  // "example.com"), so the pin covers the name the HTTP client looks up and
  // the client converts nothing itself.
  const std::string written_host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  // normalised_host removed the brackets, and an IPv6 host needs them back in a URL, or its colons
  // would be read as a port separator.
  if (curl_url_set(u.get(), CURLUPART_HOST, written_host.c_str(), 0) != CURLUE_OK) return check_refused();

  // With this flag curl supplies 80 for http or 443 for https when the link names no port.
  const auto port = url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return check_refused();
  const int number = std::atoi(port->c_str());
  // Port 0 is refused, and the upper bound keeps the cast below from losing bits.
  if (number <= 0 || number > 65535) return check_refused();
  url.port = static_cast<std::uint16_t>(number);

  if (curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) return check_refused();
  auto written = url_part(u.get(), CURLUPART_URL, CURLU_PUNYCODE);
  if (!written) return check_refused();
  url.text = std::move(*written);
  return url;
}

// One non-public address refuses the whole set, so a name cannot mix public and private ones. The
// explicit empty test is needed because all_of is true for no elements. The limit on the count
// holds with local_allowed too.
std::expected<LinkEndpoints, CommandError> addresses_check(LinkEndpoints endpoints, bool local_allowed) {
  if (endpoints.empty() || endpoints.size() > kLinkAddressesMax) return check_refused();
  if (!local_allowed &&
      !std::ranges::all_of(endpoints, [](const auto& e) { return address_is_public(e.address()); })) {
    return check_refused();
  }
  return endpoints;
}

}  // namespace link_fetch_rules

}  // namespace quillory::desktop
