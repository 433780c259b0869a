/*
 * Drives the authorized send path against loopback servers and checks what the caller, the log and
 * the wire each see. A test scripts answers, sends through a DriveHttp built from short durations,
 * then compares the returned answer or DriveError with the requests the server recorded and the
 * captured log lines. Scripted answers are used up in order, after which the server's default
 * answer applies, so a left-over script would leak into the next call on the same target. Upload
 * address rules, token and header grammar, and the text helpers are checked directly, without the
 * full send path.
 */
#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <future>
#include <memory>
#include <string>

#include "desktop/drives/http/drive_http.h"
#include "desktop/drives/http/drive_text.h"
#include "desktop/drives/testing/fake_tokens.h"
#include "desktop/drives/testing/fast_durations.h"
#include "desktop/drives/testing/loopback_server.h"
#include "desktop/drives/testing/untrusted_tls_server.h"
#include "desktop/logging/log.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {
namespace {

using testing::FakeAnswer;
using testing::FakeTokens;
using testing::LoopbackServer;

// Plain http is allowed by default because the loopback server speaks it. Tests that pass false
// check that the same addresses are then refused.
DriveHttpSettings fast_settings(bool loopback_http = true) {
  DriveHttpSettings s;
  s.durations = testing::fast_durations();
  s.loopback_http = loopback_http;
  return s;
}

// googletest builds a new fixture for each test, so scripts, tokens and captured log lines never
// carry over between tests, though they do add up within one.
struct Pipeline : ::testing::Test {
  // The fallback is a 200 with an empty JSON object, so a call that retries after its scripts run
  // out succeeds. That makes an unexpected extra send visible as a success.
  LoopbackServer server{[](const testing::FakeRequest&) { return FakeAnswer::json(200, "{}"); }};
  // Shared with each DriveHttp that http() builds, so a test can change or count tokens after the
  // client exists.
  std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
  LogCapture log;

  DriveHttp http(DriveProvider p = DriveProvider::onedrive, DriveHttpSettings s = fast_settings()) {
    return DriveHttp(p, tokens, "key", s);
  }
  // Returns a recipe for the request, not the request, and reads the server's base when it is
  // called. It captures the fixture by pointer, so it must not outlive the test.
  RequestBuilder get(std::string path = "/x") {
    return [this, path] { return HttpRequest::make("GET", server.base() + path); };
  }
};

TEST_F(Pipeline, A401IsRenewedOnceWithAFreshToken) {
  auto h = http();
  // One scripted 401 covers the first send, and the second falls through to the default 200.
  server.script("GET /x", FakeAnswer::status_only(401));
  auto ok = drive_send_authorized(h, DriveOp::list, AnswerKind::json, get());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  // The count includes fetching the first token: token-1 for the first send, token-2 after the
  // 401.
  EXPECT_EQ(tokens->refreshes(), 2);
  const auto sent = server.log();
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].header("authorization"), "Bearer token-1");
  EXPECT_EQ(sent[1].header("authorization"), "Bearer token-2");
  EXPECT_TRUE(log.lines().empty());

  // Clearing the server log lets the later size check count the sends of the second call alone.
  server.clear_log();
  server.script("GET /x", FakeAnswer::status_only(401));
  server.script("GET /x", FakeAnswer::status_only(401));
  // Two 401s in a row show that the renewal happens once per call: the second refusal, given to a
  // fresh token, becomes the error and is not retried.
  auto refused = drive_send_authorized(h, DriveOp::put, AnswerKind::json, get());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DriveError::sign_in_refused());
  EXPECT_EQ(log.count("OneDrive: put was refused with a fresh sign-in"), 1U);
  EXPECT_EQ(server.log().size(), 2U);
}

TEST_F(Pipeline, ThrottlingAndServerErrorsFollowTheRetryTable) {
  struct Case {
    const char* what;
    std::uint16_t status;
    std::optional<std::string> retry_after;
    std::size_t sends;
    DriveError result;
    const char* warning;
  };
  // Three sends is the ceiling. A number of 10 is waited out between sends, while 31 ends the call
  // after one send and is reported to the caller. 7200 is reported as 3600. A 429 or 503 whose
  // header is absent or unreadable reports 60 seconds, and 500, 502 and 504 end as offline even
  // where the header holds a number, as " +5 " does.
  const Case cases[] = {
      {"500 three times", 500, std::nullopt, 3, DriveError::offline(), "OneDrive: get got 500, and stops for now"},
      {"429 with 10", 429, "10", 3, DriveError::rate_limited(std::chrono::seconds(10)), "OneDrive: get got 429, and stops for now"},
      {"429 with 31 stops at once", 429, "31", 1, DriveError::rate_limited(std::chrono::seconds(31)), nullptr},
      {"429 with 7200 is capped", 429, "7200", 1, DriveError::rate_limited(std::chrono::seconds(3600)), nullptr},
      {"503 without a number", 503, std::nullopt, 3, DriveError::rate_limited(std::chrono::seconds(60)), nullptr},
      {"503 with a date", 503, "Wed, 21 Oct 2015 07:28:00 GMT", 3, DriveError::rate_limited(std::chrono::seconds(60)), nullptr},
      {"502 with garbage", 502, "-5", 3, DriveError::offline(), nullptr},
      {"504 with blanks and plus", 504, " +5 ", 3, DriveError::offline(), nullptr},
      {"a byte outside the range", 429, "5\x7f", 3, DriveError::rate_limited(std::chrono::seconds(60)), nullptr},
  };
  auto h = http();
  for (const auto& c : cases) {
    server.clear_log();
    // Three answers match the largest number of sends, since with fewer the default 200 would end
    // a retry in success. A case that stops after one send leaves two scripts, which the loop at
    // the end of the case uses up so that the next case starts with none.
    for (int i = 0; i < 3; ++i) {
      auto a = FakeAnswer::status_only(c.status);
      if (c.retry_after) a = std::move(a).with("Retry-After", *c.retry_after);
      server.script("GET /x", std::move(a));
    }
    auto r = drive_send_authorized(h, DriveOp::get, AnswerKind::json, get());
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.result) << c.what;
    EXPECT_EQ(server.log().size(), c.sends) << c.what;
    if (c.warning) {
      // The captured log is not cleared between cases and the draining sends may add lines, so the
      // count has a lower bound, not an exact value.
      EXPECT_GE(log.count(c.warning), 1U) << c.what;
    }
    while (server.scripts_left() > 0) (void)drive_send_authorized(h, DriveOp::get, AnswerKind::json, get());
  }
}

TEST_F(Pipeline, OnlyGoogleRateLimitReasonsMakeA403Throttling) {
  // The rate limit reason stands second in the list, so a classifier that looked at the first
  // entry alone would fail here.
  const std::string limited = R"({"error":{"errors":[{"reason":"other"},{"reason":"userRateLimitExceeded"}]}})";
  const std::string other = R"({"error":{"errors":[{"reason":"insufficientPermissions"}]}})";
  auto answer = [](std::string body) { return HttpAnswer{.status = 403, .body = std::move(body), .location = {}, .retry_after = {}, .range = {}}; };
  EXPECT_EQ(drive_classify_failure(DriveProvider::google_drive, answer(limited)), FailureClass::throttling);
  EXPECT_EQ(drive_classify_failure(DriveProvider::google_drive, answer(other)), FailureClass::other);
  // A body that does not parse must fall back to an ordinary failure, not to throttling.
  EXPECT_EQ(drive_classify_failure(DriveProvider::google_drive, answer("not json")), FailureClass::other);
  // The same body from the other provider is no throttling: the reasons count for Google Drive
  // alone.
  EXPECT_EQ(drive_classify_failure(DriveProvider::onedrive, answer(limited)), FailureClass::other);

  auto h = http(DriveProvider::onedrive);
  server.script("GET /x", FakeAnswer::json(403, limited));
  auto r = drive_send_authorized(h, DriveOp::list, AnswerKind::json, get());
  // A 403 that is not throttling comes back from the send as an answer, not as an error.
  // drive_check_status is the step that turns it into a DriveError and writes the warning, so a
  // caller needs both.
  ASSERT_TRUE(r);
  auto checked = drive_check_status(h, DriveOp::list, std::move(*r));
  EXPECT_EQ(checked.error(), DriveError::failed("OneDrive: list failed"));
  EXPECT_EQ(log.count("OneDrive: list failed with 403"), 1U);
}

TEST_F(Pipeline, TokenFailuresMapToTheirErrors) {
  struct Case {
    TokenFailure failure;
    DriveError error;
    const char* warning;
  };
  // The two sign-in failures share one error and one warning, which is why the count below is a
  // lower bound. A null warning means that the row checks no log line.
  const Case cases[] = {
      {TokenFailure::no_sign_in, DriveError::sign_in_refused(), "Google Drive: list needs a new sign-in"},
      {TokenFailure::refused, DriveError::sign_in_refused(), "Google Drive: list needs a new sign-in"},
      {TokenFailure::no_client, DriveError::failed("Google Drive: list failed"), "Google Drive: this build has no client"},
      {TokenFailure::unreachable, DriveError::offline(), nullptr},
      {TokenFailure::other, DriveError::failed("Google Drive: list failed"), nullptr},
  };
  auto h = http(DriveProvider::google_drive);
  for (const auto& c : cases) {
    tokens->fail_with(c.failure);
    auto r = drive_send_authorized(h, DriveOp::list, AnswerKind::json, get());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    if (c.warning) {
      EXPECT_GE(log.count(c.warning), 1U);
    }
  }
  // Without a token no request may leave, so the server must have seen nothing over all five rows.
  EXPECT_TRUE(server.log().empty());
}

TEST_F(Pipeline, TransportFailuresAreOfflineOrFailedAndNotRepeated) {
  auto h = http();
  // The answer has status 200 but its body is cut short, so the status alone must not make the
  // call succeed.
  server.script("GET /x", FakeAnswer{.status = 200, .headers = {}, .body = "{\"a\":", .damage = FakeAnswer::Damage::truncated, .stall = {}});
  auto truncated = drive_send_authorized(h, DriveOp::get, AnswerKind::json, get());
  EXPECT_EQ(truncated.error(), DriveError::offline());
  server.script("GET /x", FakeAnswer{.status = 200, .headers = {}, .body = {}, .damage = FakeAnswer::Damage::no_answer, .stall = {}});
  EXPECT_EQ(drive_send_authorized(h, DriveOp::get, AnswerKind::json, get()).error(), DriveError::offline());

  auto slow = fast_settings();
  // The limit of 200 ms lies well below the 1500 ms the server waits, so the time-out is what ends
  // this call.
  slow.durations.request_timeout = std::chrono::milliseconds(200);
  auto hs = http(DriveProvider::onedrive, slow);
  server.script("GET /x", FakeAnswer{.status = 200, .headers = {}, .body = {}, .damage = {}, .stall = std::chrono::milliseconds(1500)});
  EXPECT_EQ(drive_send_authorized(hs, DriveOp::get, AnswerKind::json, get()).error(), DriveError::offline());
  // Three failing calls and three recorded requests: a transport failure is not retried, unlike a
  // 500, which is sent three times.
  EXPECT_EQ(server.log().size(), 3U);

  // Nothing listens on a port just released.
  std::uint16_t dead = 0;
  { LoopbackServer gone([](const testing::FakeRequest&) { return FakeAnswer::status_only(200); }); dead = gone.port(); }
  auto to_dead = [dead] { return HttpRequest::make("GET", "http://127.0.0.1:" + std::to_string(dead) + "/x"); };
  EXPECT_EQ(drive_send_authorized(h, DriveOp::list, AnswerKind::json, to_dead).error(), DriveError::offline());
}

// The time limit is the whole request's: two hops that each fit in it but
// not together end as a time-out, as one slow hop does.
TEST_F(Pipeline, TheTimeLimitCoversTheRedirectsFollowed) {
  auto slow = fast_settings();
  // Each hop waits 900 ms, under the limit of 1500 ms, but both together take 1800 ms. A limit
  // restarted at each redirect would let this call succeed.
  slow.durations.content_timeout = std::chrono::milliseconds(1500);
  auto h = http(DriveProvider::onedrive, slow);
  const auto after = [](FakeAnswer a) {
    a.stall = std::chrono::milliseconds(900);
    return a;
  };
  server.script("GET /x", after(FakeAnswer::status_only(302).with("Location", "/y")));
  server.script("GET /y", after(FakeAnswer::bytes(200, "content")));
  EXPECT_EQ(drive_send_authorized(h, DriveOp::get, AnswerKind::content, get()).error(), DriveError::offline());
  // Two requests are the two hops, /x and /y. A retry after the time-out would add a third.
  EXPECT_EQ(server.log().size(), 2U) << "nothing repeated";
}

// A file's content may take far longer than an exchange without content is
// given, as long as it keeps moving: a slow line brings a large file whole,
// while a transfer that stops moving ends long before the content's bound.
struct SlowLine : Pipeline {
  // The order of the three limits matters: the slow answer must outlast the request limit of 300
  // ms, fit easily in the content limit of 20 s, and pause for less than the stall time of 1 s.
  DriveHttpSettings settings() {
    auto s = fast_settings();
    s.durations.request_timeout = std::chrono::milliseconds(300);
    s.durations.content_timeout = std::chrono::milliseconds(20'000);
    s.durations.stall_time = std::chrono::seconds(1);
    return s;
  }
  // 48 KB in pieces of 2048 bytes makes 24 pieces. At 50 ms each the transfer takes about 1.2 s,
  // four times the request limit.
  const std::string file = std::string(48 * 1024, 'n');
  // Some 40 KB a second, for a little over a second.
  FakeAnswer slowly() const { return FakeAnswer::bytes(200, file).trickled(2048, std::chrono::milliseconds(50)); }
};

TEST_F(SlowLine, ContentThatKeepsMovingArrivesWhole) {
  auto h = http(DriveProvider::google_drive, settings());
  server.script("GET /x", slowly());
  auto got = drive_send_authorized(h, DriveOp::get, AnswerKind::content, get());
  ASSERT_TRUE(got);
  // The whole body is compared, because a transfer cut off by the shorter limit could still have
  // delivered a part.
  EXPECT_EQ(got->body, file);

  // An upload carries content too, though its answer is JSON.
  server.script("PUT /x", slowly());
  auto put = [this] { return HttpRequest::make("PUT", server.base() + "/x", file); };
  // AnswerKind::upload picks the longer limit here. The server trickles its answer, so the call
  // lasts beyond 300 ms whatever the speed of sending.
  auto stored = drive_send_authorized(h, DriveOp::put, AnswerKind::upload, put);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->body, file);

  // An exchange without content keeps its own limit.
  server.script("GET /x", slowly());
  // The same slow answer, asked for as JSON, runs into the 300 ms limit. This shows that the kind
  // of answer, not the size or the method, chooses the limit.
  EXPECT_EQ(drive_send_authorized(h, DriveOp::list, AnswerKind::json, get()).error(), DriveError::offline());
}

TEST_F(SlowLine, ContentThatStopsMovingEndsAsOffline) {
  auto h = http(DriveProvider::onedrive, settings());
  // The pieces have no delay between them, so the slowness comes from the stall alone.
  FakeAnswer stalled = FakeAnswer::bytes(200, file).trickled(100, std::chrono::milliseconds(0));
  stalled.damage = FakeAnswer::Damage::stalls;
  server.script("GET /x", stalled);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(drive_send_authorized(h, DriveOp::get, AnswerKind::content, get()).error(), DriveError::offline());
  // The bound of 15 s lies under the content limit of 20 s and far above the stall time of 1 s.
  // Passing it therefore proves which limit ended the transfer, with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(15'000))
      << "the stall ended it, not the content's bound";
  EXPECT_EQ(server.log().size(), 1U) << "nothing repeated";
}

TEST_F(Pipeline, AddressesRedirectsAndCapsFollowTheTransportRules) {
  auto h = http();
  // Plain http to a host that is not loopback, or to loopback without leave.
  auto away = [] { return HttpRequest::make("GET", "http://example.com/x"); };
  EXPECT_EQ(drive_send_authorized(h, DriveOp::list, AnswerKind::json, away).error(), DriveError::failed("OneDrive: list failed"));
  EXPECT_EQ(log.count("OneDrive: list's answer did not read"), 1U);
  // The same loopback address that works elsewhere in this test is refused once loopback_http is
  // false.
  auto strict = http(DriveProvider::onedrive, fast_settings(false));
  EXPECT_FALSE(drive_send_authorized(strict, DriveOp::list, AnswerKind::json, get()));
  // Both refusals happen before anything is sent. This check has to come before the first scripted
  // exchange below.
  EXPECT_TRUE(server.log().empty());

  // A redirect to another port gets no token; one to a disallowed address gets nothing.
  LoopbackServer other([](const testing::FakeRequest&) { return FakeAnswer::bytes(200, "moved"); });
  server.script("GET /x", FakeAnswer::status_only(302).with("Location", other.base() + "/y"));
  auto moved = drive_send_authorized(h, DriveOp::get, AnswerKind::content, get());
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->body, "moved");
  ASSERT_EQ(other.log().size(), 1U);
  // header() gives an empty string here, so the token stayed behind when the redirect changed the
  // port, even though the host is the same.
  EXPECT_EQ(other.log()[0].header("authorization"), "");
  server.script("GET /x", FakeAnswer::status_only(302).with("Location", "/z"));
  ASSERT_TRUE(drive_send_authorized(h, DriveOp::get, AnswerKind::content, get()));
  EXPECT_EQ(server.log().back().target, "/z");
  // A relative Location stays on the same origin, so the token goes along. It is still token-1, as
  // no redirect caused a renewal.
  EXPECT_EQ(server.log().back().header("authorization"), "Bearer token-1");
  server.script("GET /x", FakeAnswer::status_only(302).with("Location", "http://example.com/z"));
  EXPECT_EQ(drive_send_authorized(h, DriveOp::get, AnswerKind::content, get()).error(), DriveError::failed("OneDrive: get failed"));

  // A redirect loop stops after ten.
  server.clear_log();
  // Ten redirects may be followed, which makes eleven requests with the first. The eleventh 307 is
  // the one that is not followed. If it were, the twelfth request would get the default 200 and
  // the call would succeed.
  for (int i = 0; i < 11; ++i) server.script("GET /x", FakeAnswer::status_only(307).with("Location", "/x"));
  EXPECT_EQ(drive_send_authorized(h, DriveOp::get, AnswerKind::json, get()).error(), DriveError::failed("OneDrive: get failed"));
  EXPECT_EQ(server.log().size(), 11U);
  EXPECT_EQ(log.count("OneDrive: get could not be sent"), 1U);

  // Caps: content over its cap is too large, JSON over its cap does not read.
  auto capped = fast_settings();
  // The two caps differ so that each check shows which one applied: 201 bytes break the content
  // cap, 101 bytes break the JSON cap but would fit the content cap.
  capped.caps = {.json_answer = 100, .content_answer = 200};
  auto hc = http(DriveProvider::onedrive, capped);
  server.script("GET /x", FakeAnswer::bytes(200, std::string(201, 'x')));
  EXPECT_EQ(drive_send_authorized(hc, DriveOp::get, AnswerKind::content, get()).error(), DriveError::too_large());
  EXPECT_EQ(log.count("OneDrive: get's answer was too large"), 1U);
  server.script("GET /x", FakeAnswer::bytes(200, std::string(101, 'x')));
  EXPECT_EQ(drive_send_authorized(hc, DriveOp::list, AnswerKind::json, get()).error(), DriveError::failed("OneDrive: list failed"));
  // Exactly 200 bytes must pass, as the cap is the largest size allowed.
  server.script("GET /x", FakeAnswer::bytes(200, std::string(200, 'x')));
  EXPECT_TRUE(drive_send_authorized(hc, DriveOp::get, AnswerKind::content, get()));
}

TEST(UploadAddresses, OnlyTheBasesOriginOrAListedHostOverHttpsTakesTheBytes) {
  // A leading dot admits hosts below the name but not the name itself, so sn1.up.example.net
  // passes and up.example.net does not. The dot also keeps out evilup.example.net, which merely
  // ends in the same letters. An entry without a dot has to match the whole host.
  constexpr std::string_view kHosts[] = {".up.example.net", "upload.example.org"};
  const std::string base = "https://api.example.com/v1";
  struct Case {
    std::string_view url;
    bool allowed;
  };
  // An explicit port 443 equals the https default and stays the same origin, while 8443 is refused
  // for the base's host and for a listed one.
  const Case cases[] = {
      {"https://api.example.com/upload/x", true},
      {"https://api.example.com:443/upload/x", true},
      {"https://sn1.up.example.net/up/x", true},
      {"https://upload.example.org/x", true},
      {"http://api.example.com/upload/x", false},
      {"https://api.example.com:8443/upload/x", false},
      {"https://evil.example/upload/x", false},
      {"https://up.example.net/x", false},
      {"https://evilup.example.net/x", false},
      {"https://sn1.upload.example.org/x", false},
      {"https://sn1.up.example.net:8443/x", false},
      {"not an address", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upload_address_allowed(c.url, base, kHosts, false), c.allowed) << c.url;
  }
  EXPECT_TRUE(upload_address_allowed("http://127.0.0.1:4000/s", "http://127.0.0.1:4000", {}, true));
  EXPECT_FALSE(upload_address_allowed("http://127.0.0.1:4001/s", "http://127.0.0.1:4000", {}, true));
  EXPECT_FALSE(upload_address_allowed("http://localhost:4000/s", "http://127.0.0.1:4000", {}, true));
}

TEST_F(Pipeline, OutsideTextOutsideItsGrammarIsNeverSent) {
  auto h = http();
  // First the full path, with a token holding a line break that would start a new header. The
  // cases further down call http_exchange directly to reach each part of a request.
  tokens->hand_out("tok\r\nX-Evil: injected");
  EXPECT_EQ(drive_send_authorized(h, DriveOp::list, AnswerKind::json, get()).error(),
            DriveError::failed("OneDrive: list failed"));
  EXPECT_EQ(log.count("OneDrive: list could not be sent"), 1U);

  // The defaults form a request that is sent, and each row changes one field. A refusal can
  // therefore be blamed on that field.
  struct Case {
    std::string method = "GET";
    std::string path = "/x";
    std::string header = "Accept: application/json";
    std::string bearer = "ya29.a0-_~+/b==";
    bool sent = true;
  };
  // The empty row proves that the defaults pass. In a bearer, equals signs are accepted at the
  // end, as in the default, but not at the start or in the middle. A tab after a header's colon is
  // accepted, while line breaks and bytes beyond ASCII are refused.
  const Case cases[] = {
      {},
      {.header = "X-Upload-Content-Type:\tapplication/json"},
      {.bearer = "tok\r\nX-Evil: injected", .sent = false},
      {.bearer = "tok\nX-Evil: injected", .sent = false},
      {.bearer = "tok en", .sent = false},
      {.bearer = "tok\x7f", .sent = false},
      {.bearer = "=abc", .sent = false},
      {.bearer = "a=b", .sent = false},
      {.bearer = "", .sent = false},
      {.header = "X-Upload-Content-Type: a\r\nX-Evil: injected", .sent = false},
      {.header = "Bad Name: x", .sent = false},
      {.header = "X-Name: caf\xc3\xa9", .sent = false},
      {.path = "/x\r\nX-Evil: injected", .sent = false},
      {.path = "/a b", .sent = false},
      {.path = "/\xc3\xa9", .sent = false},
      {.path = "/{x}", .sent = false},
      {.method = "GET /x HTTP/1.1\r\nX-Evil: y\r\n\r\nGET", .sent = false},
  };
  CurlHandles handles;
  ExchangeRules rules;
  // Needed for the rows that should be sent, since the server's address is plain http on loopback.
  rules.loopback_http = true;
  for (const auto& c : cases) {
    server.clear_log();
    auto request = HttpRequest::make(c.method, server.base() + c.path);
    request.headers = {c.header};
    request.bearer = SecretText(c.bearer);
    auto answer = http_exchange(handles, request, rules);
    EXPECT_EQ(answer.has_value(), c.sent) << c.method << c.path << c.header << c.bearer;
    if (!c.sent) {
      EXPECT_EQ(answer.error(), TransportFailure::not_sent) << c.method << c.path << c.header << c.bearer;
    }
    // The error alone would not prove that nothing left, so the server's own record is checked
    // too.
    EXPECT_EQ(server.log().size(), c.sent ? 1U : 0U) << c.method << c.path << c.header << c.bearer;
  }
}

TEST_F(Pipeline, AnUntrustedCertificateIsOffline) {
  testing::UntrustedTlsServer tls;
  // Loopback http is off here, as the test server's address is meant for TLS and needs no such
  // leave.
  auto h = http(DriveProvider::google_drive, fast_settings(false));
  auto to_tls = [&] { return HttpRequest::make("GET", tls.base() + "/drive/v3/files"); };
  EXPECT_EQ(drive_send_authorized(h, DriveOp::list, AnswerKind::json, to_tls).error(), DriveError::offline());
  // At least one handshake shows that the offline result came from the TLS attempt and not from a
  // connection that was never made.
  EXPECT_GE(tls.handshakes_tried(), 1);
  EXPECT_TRUE(log.lines().empty());  // an information line only
}

TEST_F(Pipeline, TheStopFlagEndsATransferAndAWait) {
  // The settings keep a pointer to this flag. It is declared before the client so that it outlives
  // it.
  std::atomic<bool> stop{false};
  auto s = fast_settings();
  s.stop = &stop;
  // Makes one unit of Retry-After a full second, so that the value 20 below means a wait of about
  // 20 s that the flag has to cut short.
  s.durations.retry_after_unit = std::chrono::milliseconds(1000);
  auto h = http(DriveProvider::google_drive, s);
  server.script("GET /x", FakeAnswer{.status = 200, .headers = {}, .body = {}, .damage = {}, .stall = std::chrono::milliseconds(5000)});
  auto started = std::chrono::steady_clock::now();
  // The flag is set after 100 ms, while the server holds its answer back for 5 s. The check of 2 s
  // can hold only if the running transfer notices the flag.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  EXPECT_EQ(drive_send_authorized(h, DriveOp::get, AnswerKind::json, get()).error(), DriveError::offline());
  // Joined before the flag is reset, or the thread could set it again during the second half.
  // EXPECT is used up to here because a failing ASSERT would return and destroy a thread that is
  // still joinable, which ends the program.
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));

  stop = false;
  // 20 is short enough to be waited out, unlike 31 in the retry table, so the flag arrives during
  // the wait. The result is offline and not rate_limited.
  server.script("GET /x", FakeAnswer::status_only(429).with("Retry-After", "20"));
  started = std::chrono::steady_clock::now();
  std::thread stopper2([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  EXPECT_EQ(drive_send_authorized(h, DriveOp::get, AnswerKind::json, get()).error(), DriveError::offline());
  stopper2.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
}

TEST_F(Pipeline, DriveCallsAreRefusedOnTheRuntimeAndItsPool) {
  auto h = http();
  // An empty result means the call may go on: the test's own thread belongs neither to the runtime
  // nor to its pool.
  EXPECT_FALSE(drive_refused_here(h, DriveOp::list));
  Runtime rt(1, 1);
  std::promise<std::optional<DriveError>> on_pool, on_io;
  asio::post(rt.pool(), [&] { on_pool.set_value(drive_refused_here(h, DriveOp::put_if_absent)); });
  asio::post(rt.io(), [&] { on_io.set_value(drive_refused_here(h, DriveOp::list)); });
  // get() blocks until the posted task has set its value, so both tasks are done with the locals
  // they capture by reference before the test ends.
  EXPECT_EQ(on_pool.get_future().get(), DriveError::failed("OneDrive: put_if_absent failed"));
  EXPECT_EQ(on_io.get_future().get(), DriveError::failed("OneDrive: list failed"));
  EXPECT_EQ(log.count("OneDrive: put_if_absent was called on the async runtime, and refused"), 1U);
}

TEST(DriveText, EscapesAndNumbers) {
  // Each byte is escaped by itself, so the two UTF-8 bytes of the last letter become %C3%A9. The
  // slash is escaped as well, so the function suits one path segment and not a whole path.
  EXPECT_EQ(drive_percent_encode("a-b.c_d~e/f:g%h+i#j?k l\xc3\xa9"), "a-b.c_d~e%2Ff%3Ag%25h%2Bi%23j%3Fk%20l%C3%A9");
  EXPECT_EQ(drive_percent_encode(""), "");
  // Differs from the encoding above in two visible ways: a space becomes a plus and the star stays
  // as it is.
  EXPECT_EQ(form_encode("name = 'it''s' *"), "name+%3D+%27it%27%27s%27+*");
  struct Case {
    std::optional<std::string> header;
    std::optional<std::uint64_t> number;
  };
  // 18446744073709551616 is 2 to the 64th, one more than the type holds, and must give no number
  // instead of wrapping to 0.
  const Case cases[] = {{"5", 5},         {" +5 ", 5},       {"\t7\t", 7},   {"0", 0},
                        {"-5", {}},       {"+", {}},         {"-", {}},      {"5.5", {}},
                        {"", {}},         {std::nullopt, {}}, {"18446744073709551616", {}},
                        {"Wed, 21 Oct 2015 07:28:00 GMT", {}}};
  for (const auto& c : cases) EXPECT_EQ(retry_after_number(c.header), c.number) << c.header.value_or("(none)");
  // The jitter is random, so the range is checked over many draws: zero is allowed, the base
  // itself is not.
  for (int i = 0; i < 100; ++i) {
    auto j = drive_backoff_jitter(std::chrono::seconds(1));
    EXPECT_GE(j.count(), 0);
    EXPECT_LT(j, std::chrono::seconds(1));
  }
}

}  // namespace
}  // namespace quillory::desktop
