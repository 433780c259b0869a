#include "core/link_titles/link_title_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

TEST(LinkTitleNormalizeTest, CleansAndCaps) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"  Two\t\nWords  ", "Two Words"},
      {"A\u200Bb\u202Ec\u2066d\uFEFFe\x01" "f", "Abcdef"},
      {"x\u0085y\u00A0z", "x y z"},  // NEL and no-break space are white space
      {" \u200B \u200F\t", ""},
      {std::string(300, 'a'), std::string(200, 'a')},
      {std::string(199, 'a') + " b", std::string(199, 'a') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(link_title_normalize(c.in), c.out);
  }
  EXPECT_EQ(link_title_normalize(std::string(250, 'e') + "\u00E9"), std::string(200, 'e'));
}

TEST(LinkTitleParseTest, FirstTitleElementOnlyInAnyNamespace) {
  // An HTML title is raw text: markup inside it is part of the title.
  EXPECT_EQ(link_title_parse("<html><head><title> Hello &amp; <b>x</b>World </title></head></html>"),
            "Hello & <b>x</b>World");
  // A foreign-content title has element children; only its own text counts.
  EXPECT_EQ(link_title_parse("<body><svg><title>Draw<tspan>ing</tspan> it</title></svg><title>Later</title></body>"),
            "Draw it");
  // The first one cleans up to nothing: later ones are never looked at.
  EXPECT_EQ(link_title_parse("<title> \u200B </title><title>Second</title>"), std::nullopt);
  EXPECT_EQ(link_title_parse("<p>no title here</p>"), std::nullopt);
}

TEST(LinkTitleParseTest, PageSizeLimitIsInclusive) {
  const std::string head = "<title>T</title>";
  std::string at_limit = head + std::string(kLinkTitlePageMaxBytes - head.size(), ' ');
  EXPECT_EQ(link_title_parse(at_limit), "T");
  EXPECT_EQ(link_title_parse(at_limit + " "), std::nullopt);
}

// A page the fetch accepts, at its largest: `head`, then `opener` repeated
// while it fits, then `tail`.
std::string largest_page(const std::string& head, const std::string& opener, const std::string& tail) {
  std::string page = head;
  while (page.size() + opener.size() + tail.size() <= kLinkTitlePageMaxBytes) page += opener;
  return page + tail;
}

TEST(LinkTitleParseTest, LargestHostilePagesParseInBoundedTimeAndMemory) {
  // Each opener stays open to the end of the page: the parser's error list and
  // its scope checks both grew with the depth of such a nesting (the first one
  // took gigabytes, the second seconds).
  const char* openers[] = {"<b>", "<div>", "<ul><li>", "<table><tr><td>", "<p><b class=\"c\">",
                           "<b x=1><i x=2><s x=3><u x=4><em x=5>"};
  for (const char* opener : openers) {
    SCOPED_TRACE(opener);
    // A title deep inside the nesting is still the page's title.
    const std::string page = largest_page("<body>", opener, "<title>At the end</title>");
    ASSERT_LE(page.size(), kLinkTitlePageMaxBytes);
    EXPECT_EQ(link_title_parse(page), "At the end");
  }
  EXPECT_EQ(link_title_parse(largest_page("<html><head><title>Found it</title></head><body>", "<b>", "x")),
            "Found it");
  // Foreign content nests too; its title element counts like any other.
  EXPECT_EQ(link_title_parse(largest_page("<svg><title>Drawn</title>", "<g>", "")), "Drawn");
}

TEST(LinkTitleDomainTest, AuthorityUpToPathQueryOrFragment) {
  EXPECT_EQ(link_title_domain("https://example.com:8080/a?b#c"), "example.com:8080");
  EXPECT_EQ(link_title_domain("example.com?x"), "example.com");
  EXPECT_EQ(link_title_domain("www.example.org#top"), "www.example.org");
  EXPECT_TRUE(link_title_has_credentials("https://user:pw@example.com/"));
  EXPECT_TRUE(link_title_has_credentials("ftp://user@host"));
  EXPECT_FALSE(link_title_has_credentials("https://example.com/@someone?a=b@c"));
}

}  // namespace
}  // namespace quillory
