/*
 * Drives `RequestParser` with literal request text and compares the outcome with exact values,
 * then checks the bytes an `HttpResponse` turns into. No socket or server takes part: a test plays
 * the connection itself by choosing how the bytes are cut up.
 */
#include "tests/e2e/host/http_message.h"

#include <gtest/gtest.h>

namespace quillory::testhost {
namespace {

TEST(RequestParser, ReadsRequestsInPiecesAndBackToBack) {
  RequestParser parser(1024);
  std::string two =
      "POST /w/main/ipc/app_version HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nX-Test-Token: t\r\n\r\n{}"
      "GET /w/main/?w=pop HTTP/1.1\r\nConnection: close\r\n\r\n";
  // One byte at a time: nothing is ready before the first body is complete.
  RequestParser::State state = RequestParser::State::need_more;
  // When the loop stops, `fed` is the length of the first request, so `substr(fed)` below starts
  // at the second one. If the parser never became ready, `substr` would throw once `fed` passed
  // the end, so the loop cannot run forever.
  std::size_t fed = 0;
  while (state == RequestParser::State::need_more) state = parser.feed(std::string_view(two).substr(fed++, 1));
  ASSERT_EQ(state, RequestParser::State::ready);
  HttpRequest first = parser.take();
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.path(), "/w/main/ipc/app_version");
  EXPECT_EQ(first.body, "{}");
  EXPECT_EQ(first.header("x-test-token"), "t");
  EXPECT_TRUE(first.keep_alive);

  ASSERT_EQ(parser.feed(std::string_view(two).substr(fed)), RequestParser::State::ready);
  HttpRequest second = parser.take();
  EXPECT_EQ(second.path(), "/w/main/");
  EXPECT_EQ(second.query(), "w=pop");
  EXPECT_TRUE(second.body.empty());
  EXPECT_FALSE(second.keep_alive);
  // The second request must leave nothing buffered. Feeding no bytes is also how the server asks
  // for a request left over after an answer.
  EXPECT_EQ(parser.feed(""), RequestParser::State::need_more);
}

TEST(RequestParser, RefusesWhatItDoesNotServe) {
  struct Case {
    std::string text;
    int status;
  };
  // The limit below is 1024, so a declared length of 2000 fails from the head alone. The two
  // 20000-byte heads pass 16 KiB with and without their closing blank line: an endless head must
  // fail, not wait for more. The split literal keeps `b` from being read as a digit of the `\x01`
  // escape.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"GET /a b HTTP/1.1\r\n\r\n", 400},
      {"GET x HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/2\r\n\r\n", 505},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: a\x01" "b\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'), 431},
  };
  for (const auto& c : cases) {
    RequestParser parser(1024);
    EXPECT_EQ(parser.feed(c.text), RequestParser::State::failed) << c.text.substr(0, 60);
    EXPECT_EQ(parser.error_status(), c.status) << c.text.substr(0, 60);
  }
}

TEST(HttpResponse, WritesLengthAndConnection) {
  auto r = HttpResponse::text(404, "nope");
  EXPECT_EQ(r.serialise(false),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 4\r\n"
            "Connection: close\r\n\r\nnope");
}

}  // namespace
}  // namespace quillory::testhost
