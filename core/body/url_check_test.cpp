/*
 * Runs url_parse_absolute_scheme over a table of inputs, each paired with the scheme it must
 * return or with none. The accepted rows cover trimming, case folding, slash handling, domain
 * mapping and the IP address forms; the refused ones cover missing schemes and bad hosts, ports
 * and user information.
 */
#include "core/body/url_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillory {
namespace {

TEST(UrlCheck, AbsoluteUrlsAndTheirSchemes) {
  struct Row {
    const char* input;
    // None means the parse must fail, so one comparison checks both the verdict and the
    // lower-cased scheme.
    std::optional<std::string> scheme;
  };
  // Some literals are split in two after a \x escape because the escape takes in as many hex
  // digits as follow: without the break, the 'c' of "cher" would become part of \xBC.
  const Row rows[] = {
      {"https://example.com/a?b#c", "https"},
      {"  HTTP://Example.COM  ", "http"},
      {"ht\ttp://exa\nmple.com/", "http"},
      {"http:example.com", "http"},          // missing slashes are only a validation error
      {"http:\\\\example.com\\x", "http"},   // backslashes count as slashes
      {"https://user:pw@example.com:8080/", "https"},
      {"https://b\xC3\xBC" "cher.de/", "https"},  // IDNA
      {"https://xn--bcher-kva.de/", "https"},
      {"https://%65xample.com/", "https"},
      {"http://192.168.0.1/", "http"},
      {"http://0x7f.1/", "http"},
      {"http://[::1]:80/", "http"},
      {"http://[2001:db8::1.2.3.4]/", "http"},
      {"mailto:someone@example.com", "mailto"},
      {"mailto:", "mailto"},
      {"attachment://" "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "attachment"},
      {"javascript:alert(1)", "javascript"},
      {"", std::nullopt},
      {"/relative/path", std::nullopt},
      {"#top", std::nullopt},
      {"//example.com/", std::nullopt},
      {"1http://x", std::nullopt},
      {"http://", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
      {"http://exa<mple.com/", std::nullopt},
      {"http://example.com:65536/", std::nullopt},
      {"http://example.com:8o/", std::nullopt},
      {"http://user@/", std::nullopt},
      {"http://256.0.0.1/", std::nullopt},
      {"http://1.2.3.4.5/", std::nullopt},
      {"http://[::1/", std::nullopt},
      {"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
      {"http://%zz.com/", std::nullopt},  // '%' survives decoding and is forbidden
      {"http://a\xC2\xAD" "b.com/", "http"},  // a soft hyphen is mapped away
      {"http://a\xE2\x80\x8D" "b.com/", std::nullopt},  // a joiner out of context
      {"mailto://a b/", std::nullopt},   // opaque hosts refuse spaces
      {"mailto://user@/", std::nullopt},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each failing row, named by its input.
  for (const Row& r : rows) {
    EXPECT_EQ(url_parse_absolute_scheme(r.input), r.scheme) << r.input;
  }
}

}  // namespace
}  // namespace quillory
