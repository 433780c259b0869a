#include "desktop/link_fetch/link_url_check.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::desktop {
namespace {

TEST(LinkUrlCheck, AcceptsPublicWebAddressesAndWritesThemWithoutFragment) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"example.com/a?b=1#top", "https://example.com/a?b=1"},
      {"http://Example.COM./x", "http://example.com/x"},
      {"http://b\xC3\xBC" "cher.example./", "http://xn--bcher-kva.example/"},
      {"http://WWW.Example\xEF\xBC\x8E" "com/", "http://www.example.com/"},  // a full-width dot
      {"http://8.8.8.8./", "http://8.8.8.8/"},
      {"http://[2606:4700:0::1]/", "http://[2606:4700::1]/"},
      {"https://100.128.0.1/", "https://100.128.0.1/"},
      {"https://198.20.0.1/", "https://198.20.0.1/"},
      {"http://[2001:200::1]:8080/", "http://[2001:200::1]:8080/"},
      {"http://[3fff:1000::1]/", "http://[3fff:1000::1]/"},
  };
  for (const auto& c : cases) {
    auto url = link_url_check(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->text, c.want) << c.in;
  }
  auto url = link_url_check("http://example.org:8080/p");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "example.org");
  EXPECT_EQ(url->port, 8080);
  EXPECT_FALSE(url->host_is_address);
  EXPECT_EQ(link_url_check("https://example.org")->port, 443);
}

TEST(LinkUrlCheck, RefusesWhatIsNotAPublicWebPage) {
  const std::string refused[] = {
      "example.com/?next=https://x.org",  // no prefix, then no parse
      "ftp://example.com/file",
      "file:///etc/passwd",
      "https://user@example.com/",
      "https://user:secret@example.com/",
      "https://example.com/a\tb",
      "https://example.com/\xC2\x85",
      "localhost",
      "http://intranet/",
      "http://printer.local/",
      "http://PRINTER.LOCAL./",
      "http://a.localhost/",
      "http://a.printer\xEF\xBC\x8ElocaL/",  // a full-width dot
      "http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/",  // full-width digits
      "http://db.internal/",
      "http://nas.home/",
      "http://box.lan/",
      "http://hidden.onion/",
      "http://127.0.0.1/",
      "http://10.1.2.3/",
      "http://192.0.2.1/",
      "http://192.0.77.1/",
      "http://100.100.0.1/",
      "http://169.254.169.254/",
      "http://168.63.129.16/",
      "http://[::1]/",
      "http://[fe80::1]/",
      "http://[::ffff:8.8.8.8]/",
      "http://[2001:db8::1]/",
      "http://[3fff:fff::1]/",
      "http://0x7f.1/",
      "http://2130706433/",
  };
  for (const auto& text : refused) {
    auto url = link_url_check(text);
    ASSERT_FALSE(url) << text;
    EXPECT_EQ(url.error().code, "link_title") << text;
    EXPECT_EQ(url.error().message, kLinkTitleMessage);
    EXPECT_FALSE(url.error().path);
  }
}

TEST(LinkUrlCheck, LengthLimitIsInclusive) {
  const std::string head = "https://example.com/";
  EXPECT_TRUE(link_url_check(head + std::string(kLinkUrlMaxBytes - head.size(), 'a')));
  EXPECT_FALSE(link_url_check(head + std::string(kLinkUrlMaxBytes - head.size() + 1, 'a')));
}

TEST(AddressIsPublic, FollowsTheRefusedRanges) {
  const struct {
    const char* address;
    bool is_public;
  } cases[] = {
      {"8.8.8.8", true},          {"1.1.1.1", true},           {"100.63.255.255", true},
      {"100.64.0.0", false},      {"100.127.255.255", false},  {"100.128.0.0", true},
      {"0.1.2.3", false},         {"172.15.255.255", true},    {"172.16.0.1", false},
      {"172.31.255.255", false},  {"172.32.0.0", true},        {"192.0.255.255", false},
      {"192.1.0.0", true},        {"192.88.99.1", false},      {"192.168.1.1", false},
      {"198.18.0.1", false},      {"198.19.255.255", false},   {"198.51.100.7", false},
      {"203.0.113.9", false},     {"223.255.255.255", true},   {"224.0.0.1", false},
      {"255.255.255.255", false}, {"168.63.129.15", true},     {"168.63.129.16", false},
      {"2606:4700::1", true},     {"2002::1", false},          {"2001:1ff::1", false},
      {"2001:200::1", true},      {"2001:db8::1", false},      {"3fff:fff::1", false},
      {"3fff:1000::1", true},     {"4000::1", false},          {"fc00::1", false},
      {"ff02::1", false},         {"::", false},               {"::ffff:8.8.8.8", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_is_public(asio::ip::make_address(c.address)), c.is_public) << c.address;
  }
}

TEST(LinkAddressesCheck, TakesOneToThirtyTwoPublicAddresses) {
  const asio::ip::tcp::endpoint pub(asio::ip::make_address("8.8.8.8"), 443);
  const asio::ip::tcp::endpoint priv(asio::ip::make_address("10.0.0.1"), 443);
  EXPECT_FALSE(link_addresses_check({}));
  EXPECT_TRUE(link_addresses_check(LinkEndpoints(32, pub)));
  EXPECT_FALSE(link_addresses_check(LinkEndpoints(33, pub)));
  LinkEndpoints mixed(5, pub);
  mixed[3] = priv;
  EXPECT_FALSE(link_addresses_check(mixed));
}

}  // namespace
}  // namespace quillory::desktop
