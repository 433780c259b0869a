#include "core/detection/link_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory::detect {
namespace {

std::vector<std::string> texts(const LinkFinder& f, std::string_view text) {
  std::vector<std::string> out;
  for (const auto& s : f.find(text)) out.emplace_back(text.substr(s.start, s.end - s.start));
  return out;
}

TEST(LinkFinderTest, UrlsWithAndWithoutScheme) {
  struct Case {
    std::string text;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"see https://example.com/a?b=1#c now", {"https://example.com/a?b=1#c"}},
      {"(see http://example.com/x)", {"http://example.com/x"}},
      {"wiki http://en.wikipedia.org/wiki/Foo_(bar).", {"http://en.wikipedia.org/wiki/Foo_(bar)"}},
      {"go to www.example.org, then", {"www.example.org"}},
      {"plain example.com/path?q", {"example.com/path?q"}},
      {"ünïcode https://bücher.de/straße ok", {"https://bücher.de/straße"}},
      {"not a link: version 1.2.3 or file.txt2", {}},
      {"mail me at ann@example.com", {}},
      {"http:// alone", {}},
      {"<https://a.io/x>", {"https://a.io/x"}},
      {"\"https://a.io/q\"", {"https://a.io/q"}},
      {"host:8080 example.com:8080/x", {"example.com:8080/x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(URL_FINDER(), c.text), c.links) << c.text;
}

TEST(LinkFinderTest, EmailsNeedADottedDomain) {
  struct Case {
    std::string text;
    std::vector<std::string> mails;
  };
  const Case cases[] = {
      {"write ann.lee+x@mail.example.com.", {"ann.lee+x@mail.example.com"}},
      {"user@localhost is not one", {}},
      {"a@b.co and c@d.org", {"a@b.co", "c@d.org"}},
      {"@handle.com", {}},
      {"visit https://example.com", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(EMAIL_FINDER(), c.text), c.mails) << c.text;
}

TEST(LinkFinderTest, SpansAreByteOffsets) {
  const std::string text = "é https://x.io";
  auto spans = URL_FINDER().find(text);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 3u);
  EXPECT_EQ(spans[0].end, text.size());
}

}  // namespace
}  // namespace quillory::detect
