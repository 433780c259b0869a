/*
 * Tests the address rules on their own, then the whole answer path with an opener that records
 * instead of starting anything. The answer tests collect replies in a vector and compare them with
 * the addresses that reached the opener, so they show both what the page is told and what would
 * have been opened.
 */
#include "desktop/platform/opener.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillory::platform {
namespace {

// Calls `done` before open_url returns, so each reply is already in the vector when opener_answer
// comes back. Setting `failure` makes the calls after it report that text.
class RecordingOpener final : public Opener {
 public:
  void open_url(std::string_view, std::string url, Done done) override {
    opened.push_back(std::move(url));
    done(failure);
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

TEST(OpenerUrls, OnlyWebMailAndPhoneAddressesOpen) {
  const char* opened[] = {
      "https://example.com/a?b=c#d", "http://example.com", "HTTPS://EXAMPLE.COM/", "mailto:ann@example.com",
      "tel:+44 20 7946 0000",        "http://[::1]:8080/", "https://user@example.com/",
  };
  for (const char* url : opened) EXPECT_EQ(opener_url_refusal(url), std::nullopt) << url;

  // The prefix is 20 characters long, so the address is exactly 8,192 bytes, the largest accepted.
  // The refused list adds one more "a" to test the other side of the limit.
  const std::string longest = "https://example.com/" + std::string(kOpenUrlMaxBytes - 20, 'a');
  EXPECT_EQ(opener_url_refusal(longest), std::nullopt);
  const std::string refused[] = {
      "",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "data:text/html,<b>x</b>",
      "quillory://localhost/index.html",
      "ms-settings:privacy",
      "vbscript:msgbox",
      "/relative/path",
      "example.com",
      "//example.com/x",
      "https:example.com",
      "https://",
      "https://:443/",
      "mailto:",
      std::string("https://example.com/\x01"),
      "https://example.com/\nx",
      "https://example.com/\x7f",
      longest + "a",
  };
  for (const auto& url : refused) EXPECT_TRUE(opener_url_refusal(url).has_value()) << url;
}

// Six calls with one good address, four refusals and one opener failure; just the first and last
// may reach the opener.
TEST(OpenerAnswers, HandOnCheckedAddressesOnly) {
  RecordingOpener opener;
  std::vector<Answer> answers;
  const Reply reply = [&answers](Answer a) { answers.push_back(std::move(a)); };

  opener_answer(opener, "main", R"({"url":"https://example.com/"})", reply);
  // The raw string needs its own delimiter, as the text holds a bracket followed by a quote, which
  // would end a plain one.
  opener_answer(opener, "main", R"x({"url":"javascript:alert(1)"})x", reply);
  opener_answer(opener, "main", R"({"url":42})", reply);
  opener_answer(opener, "main", R"({})", reply);
  opener_answer(opener, "main", "not json", reply);
  opener.failure = "no browser";
  opener_answer(opener, "main", R"({"url":"mailto:a@example.com"})", reply);

  // An assertion that stops the test, since the lines below index into `answers`.
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0].kind, Answer::Kind::value);
  EXPECT_EQ(answers[0].text, "null");
  for (std::size_t i = 1; i < answers.size(); ++i) EXPECT_EQ(answers[i].kind, Answer::Kind::rejection) << i;
  EXPECT_NE(answers[5].text.find("no browser"), std::string::npos);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/", "mailto:a@example.com"}));
}

// Both addresses pass the general rules, so the rejection of "tel:" can come from the scope alone.
TEST(OpenerAnswers, RefuseAnAddressOutsideTheGrantsScope) {
  RecordingOpener opener;
  std::vector<Answer> answers;
  const Reply reply = [&answers](Answer a) { answers.push_back(std::move(a)); };
  const UrlScope web_only = [](std::string_view url) { return url.starts_with("https:"); };

  opener_answer(opener, "main", R"({"url":"tel:+4930123456"})", reply, web_only);
  opener_answer(opener, "main", R"({"url":"https://example.com/"})", reply, web_only);

  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].kind, Answer::Kind::rejection);
  EXPECT_EQ(answers[1].kind, Answer::Kind::value);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/"}));
}

}  // namespace
}  // namespace quillory::platform
