/*
 * Drives the client against a fake OneDrive on a loopback server and checks three things side by
 * side: the result, the requests the server received and the lines logged. The usual order is to
 * script an answer or set a fault, clear the server's log, act, then count. A scripted answer is
 * spent by one matching request, so the number scripted decides how long a fault lasts. Steps
 * within a test build on the files and flags that earlier steps left, so moving one can change the
 * counts after it.
 */
#include "core/json/value/json_value.h"
#include "desktop/drives/onedrive/onedrive_client.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <future>

#include "desktop/drives/http/http_exchange.h"
#include "desktop/drives/testing/fake_onedrive.h"
#include "desktop/drives/testing/fake_tokens.h"
#include "desktop/drives/testing/upload_faults.h"
#include "desktop/drives/testing/fast_durations.h"
#include "desktop/logging/log.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {
namespace {

using testing::FakeAnswer;
using testing::FakeOneDrive;
using testing::FakeTokens;

// Changes only the base and the durations, so page size, upload limit and piece size stay at the
// shipped defaults until a test lowers them.
OneDriveSettings fast(std::string base) {
  OneDriveSettings s;
  s.api_base = std::move(base);
  s.http.durations = testing::fast_durations();
  return s;
}

// GoogleTest builds a new fixture for each test, so files, scripts and logs do not carry over.
// Each call of client() makes a separate client with its own recycle bin flag, but all of them
// talk to the same fake.
struct OneDrive : ::testing::Test {
  FakeOneDrive fake;
  std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
  LogCapture log;

  std::unique_ptr<OneDriveClient> client(OneDriveSettings s) {
    return std::make_unique<OneDriveClient>(tokens, "key", std::move(s));
  }
  std::unique_ptr<OneDriveClient> client() { return client(fast(fake.base())); }
  // A copy of the log, so a vector taken earlier can still be read after clear_log.
  std::vector<testing::FakeRequest> sent() { return fake.server().log(); }
  // The text is matched against method and target: "DELETE " with its blank counts by method,
  // "/permanentDelete" by address.
  std::size_t sent(std::string_view match) { return fake.server().count(match); }
};

// Only strings are built and compared here, so the client can hold the real base without sending
// anything.
TEST(OneDriveAddresses, PathsAndIdsAreEscapedSegmentBySegment) {
  OneDriveClient c(std::make_shared<FakeTokens>(), "k", OneDriveSettings{});
  const std::string root = "https://graph.microsoft.com/v1.0/me/drive/special/approot";
  // The empty segments from the double and the trailing slash are dropped, which leaves "stacks"
  // and "a b".
  EXPECT_EQ(c.item_url("stacks//a b/"), root + ":/stacks/a%20b");
  EXPECT_EQ(c.item_url("", "children"), root + "/children");
  EXPECT_EQ(c.item_url("/", "children"), root + "/children");
  EXPECT_EQ(c.item_url(""), root);
  // The two UTF-8 bytes of the first letter are escaped one by one as %C3%A9, and "#" and "+" are
  // escaped too, while "~", "_", "-" and "." stay as they are.
  EXPECT_EQ(c.item_url("\xc3\xa9#1.json/x+y~z_1-2.txt", "content"), root + ":/%C3%A9%231.json/x%2By~z_1-2.txt:/content");
  EXPECT_EQ(c.item_id_url("A!1"), "https://graph.microsoft.com/v1.0/me/drive/items/A%211");
  // 443 is the default port of https, so naming it changes nothing; another port, scheme or host
  // makes another origin.
  EXPECT_TRUE(c.same_origin("https://graph.microsoft.com:443/v1.0/next?x=1"));
  EXPECT_FALSE(c.same_origin("https://graph.microsoft.com:8443/v1.0/next"));
  EXPECT_FALSE(c.same_origin("http://graph.microsoft.com/v1.0/next"));
  EXPECT_FALSE(c.same_origin("https://evil.example/v1.0/next"));
  EXPECT_FALSE(c.same_origin("not a url"));
}

TEST_F(OneDrive, WritesListsReadsAndDeletes) {
  auto drive = client();
  ASSERT_TRUE(drive->create_folder("stacks/A1/pictures"));
  auto posts = sent();
  ASSERT_EQ(posts.size(), 3U);
  const std::string root = "/v1.0/me/drive/special/approot";
  // Each folder is posted to its parent's children, so the targets grow by one segment while the
  // body holds the bare name.
  EXPECT_EQ(posts[0].target, root + "/children");
  EXPECT_EQ(posts[0].body, R"({"@microsoft.graph.conflictBehavior":"fail","folder":{},"name":"stacks"})");
  EXPECT_EQ(posts[1].target, root + ":/stacks:/children");
  EXPECT_EQ(posts[2].target, root + ":/stacks/A1:/children");
  fake.server().clear_log();
  ASSERT_TRUE(drive->create_folder("//stacks//A1/"));  // 409s are success
  // Two segments, two requests: a 409 for "stacks" does not stop the walk before "A1".
  EXPECT_EQ(sent().size(), 2U);
  fake.server().clear_log();
  ASSERT_TRUE(drive->create_folder(""));
  EXPECT_TRUE(sent().empty());

  auto tag = drive->put("stacks/a b.json", "{}");
  ASSERT_TRUE(tag);
  EXPECT_EQ(sent().back().target, root + ":/stacks/a%20b.json:/content?@microsoft.graph.conflictBehavior=replace");
  EXPECT_EQ(sent().back().header("content-type"), "application/octet-stream");
  EXPECT_EQ(*tag, fake.at("stacks/a b.json")->c_tag);
  EXPECT_EQ(drive->put_if_absent("stacks/a b.json", "other").error(), DriveError::conflict());
  EXPECT_TRUE(sent().back().target.ends_with("=fail"));
  // A conflict is an expected outcome of put_if_absent, so it leaves no line in the log.
  EXPECT_TRUE(log.lines().empty());

  auto listed = drive->list("stacks");
  ASSERT_TRUE(listed);
  // The size 2 is that of "{}", and the tag is the one put returned. The folder has an empty tag
  // although the client asks for cTag on every item.
  EXPECT_EQ(*listed, (std::vector<DriveEntry>{{.name = "A1", .tag = "", .size = 0, .folder = true},
                                              {.name = "a b.json", .tag = *tag, .size = 2, .folder = false}}));
  EXPECT_EQ(sent().back().target, root + ":/stacks:/children?$top=1000&$select=id,name,size,cTag,file,folder");

  auto got = drive->get("stacks/a b.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "{}");
  EXPECT_EQ(got->tag, *tag);
  fake.server().clear_log();
  EXPECT_EQ(drive->get("stacks/A1").error(), DriveError::not_found());  // a folder
  // The lookup alone: once it shows a folder, the content is not asked for.
  EXPECT_EQ(sent().size(), 1U);
  EXPECT_EQ(drive->get("").error(), DriveError::not_found());
  EXPECT_EQ(drive->list("nowhere").error(), DriveError::not_found());

  fake.server().clear_log();
  ASSERT_TRUE(drive->remove("stacks/a b.json"));
  EXPECT_EQ(sent("/permanentDelete"), 1U);
  // The permanent deletion succeeded, so no DELETE follows and the flag stays unset. The two
  // removals below fail at the lookup, one because the file is gone, the other because "A1" is a
  // folder.
  EXPECT_EQ(sent("DELETE "), 0U);
  EXPECT_FALSE(drive->deletes_recycled());
  EXPECT_EQ(drive->remove("stacks/a b.json").error(), DriveError::not_found());
  EXPECT_EQ(drive->remove("stacks/A1").error(), DriveError::not_found());
}

// The fake reads a conflict behaviour only where Graph takes it, so a client
// that sends one elsewhere is refused in a test rather than ignored.
TEST_F(OneDrive, TheFakeTakesTheConflictBehaviourOnlyWhereGraphDoes) {
  const std::string root = fake.base() + "/me/drive/special/approot";
  const std::string key = "@microsoft.graph.conflictBehavior";
  struct Case {
    const char* what;
    std::string method, address, body;
    std::uint16_t status;
  };
  // The order matters. The first case creates the folder "a" that the next three find taken, and
  // "f.txt" is created with "1", keeps it through the 409, then becomes "3".
  const Case cases[] = {
      {"a new folder", "POST", root + "/children", R"({"folder":{},"name":"a"})", 201},
      {"a taken folder, fail in the body", "POST", root + "/children", R"({")" + key + R"(":"fail","folder":{},"name":"a"})", 409},
      {"a taken folder, no behaviour: fail", "POST", root + "/children", R"({"folder":{},"name":"a"})", 409},
      {"a taken folder, replace in the body", "POST", root + "/children", R"({")" + key + R"(":"replace","folder":{},"name":"a"})", 200},
      {"a folder's behaviour in the query", "POST", root + "/children?" + key + "=fail", R"({"folder":{},"name":"b"})", 400},
      {"a folder's behaviour unknown", "POST", root + "/children", R"({")" + key + R"(":"sideways","folder":{},"name":"b"})", 400},
      {"a session, fail in the item", "POST", root + ":/s.bin:/createUploadSession", R"({"item":{")" + key + R"(":"fail"}})", 200},
      {"a session's behaviour in the query", "POST", root + ":/s.bin:/createUploadSession?" + key + "=fail", "{}", 400},
      {"a session's behaviour beside the item", "POST", root + ":/s.bin:/createUploadSession", R"({")" + key + R"(":"fail"})", 400},
      {"a simple upload, fail in the query", "PUT", root + ":/f.txt:/content?" + key + "=fail", "1", 201},
      {"a simple upload, fail on a taken name", "PUT", root + ":/f.txt:/content?" + key + "=fail", "2", 409},
      {"a simple upload, no behaviour: replace", "PUT", root + ":/f.txt:/content", "3", 200},
      {"a simple upload's behaviour unknown", "PUT", root + ":/f.txt:/content?" + key + "=sideways", "4", 400},
  };
  // The requests go out through http_exchange without the client, since the client would not build
  // the misplaced forms. The fake speaks plain http, so the rules have to allow it for loopback.
  CurlHandles handles;
  ExchangeRules rules;
  rules.loopback_http = true;
  for (const auto& c : cases) {
    auto request = HttpRequest::make(c.method, c.address, c.body);
    request.headers = {"Content-Type: application/json"};
    request.bearer = SecretText("token");
    auto answer = http_exchange(handles, request, rules);
    // A 4xx is still an answer here; only an exchange that brought none would stop the test.
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what;
  }
  // Both requests for "b" were refused with 400 and must have created nothing; "3" shows that
  // neither the 409 nor the last 400 wrote to the file.
  EXPECT_FALSE(fake.at("b"));
  EXPECT_EQ(fake.at("f.txt")->content, "3");
}

TEST_F(OneDrive, ARefusedPermanentDeleteSendsLaterDeletesToTheRecycleBin) {
  auto drive = client();
  ASSERT_TRUE(drive->put("a", "1"));
  ASSERT_TRUE(drive->put("b", "2"));
  fake.refuse_permanent_delete(400);
  ASSERT_TRUE(drive->remove("a"));
  // The refusal is logged once, by the call that met it; that same call goes on to delete "a".
  EXPECT_EQ(log.count("OneDrive: permanentDelete was refused with 400, so deletes go to the recycle bin this session"), 1U);
  EXPECT_TRUE(drive->deletes_recycled());
  fake.server().clear_log();
  ASSERT_TRUE(drive->remove("b"));
  EXPECT_EQ(sent("/permanentDelete"), 0U);
  EXPECT_EQ(sent("DELETE "), 1U);
  // Both files count: "a" went to the recycle bin after its refusal, "b" without a permanent
  // deletion being asked for.
  EXPECT_EQ(fake.recycled(), 2U);

  // Only 400, 403, 405 and 501 are refusals; any other 4xx fails the delete
  // (413 included, as a failure rather than too large), and a 5xx is
  // repeated, not a refusal.
  struct Case {
    std::uint16_t status;
    bool recycles;
  };
  for (const Case c : {Case{403, true}, Case{405, true}, Case{501, true}, Case{402, false}, Case{406, false},
                       Case{409, false}, Case{410, false}, Case{412, false}, Case{413, false}, Case{422, false}}) {
    // The flag lasts as long as its client, so each status needs a new one; otherwise the first
    // refusal would hide all the later cases.
    auto fresh = client();
    ASSERT_TRUE(fresh->put("c", "3"));
    fake.refuse_permanent_delete(c.status);
    fake.server().clear_log();
    const auto removed = fresh->remove("c");
    if (c.recycles) {
      EXPECT_TRUE(removed.has_value()) << c.status;
    } else {
      const std::optional<DriveError> failed = removed ? std::nullopt : std::optional(removed.error());
      EXPECT_EQ(failed, DriveError::failed("OneDrive: delete failed")) << c.status;
      // A failure must not turn into a recycled item, so no DELETE may follow it.
      EXPECT_EQ(sent("DELETE "), 0U) << c.status;
    }
    EXPECT_EQ(fresh->deletes_recycled(), c.recycles) << c.status;
  }
  auto fresh = client();
  ASSERT_TRUE(fresh->put("c", "3"));
  fake.refuse_permanent_delete(0);
  // Status 0 above ends the standing refusal, so this one 503 is all that stands in the way: the
  // first try meets it, the second succeeds, which makes two requests.
  fake.server().script("/permanentDelete", FakeAnswer::status_only(503));
  fake.server().clear_log();
  ASSERT_TRUE(fresh->remove("c"));
  EXPECT_EQ(sent("/permanentDelete"), 2U);
  EXPECT_FALSE(fresh->deletes_recycled());
  ASSERT_TRUE(fresh->put("c", "3"));
  // Three 500s use up the tries of one call. The drive then counts as offline, and the flag stays
  // unset because a 500 is no refusal.
  for (int i = 0; i < 3; ++i) fake.server().script("/permanentDelete", FakeAnswer::status_only(500));
  EXPECT_EQ(fresh->remove("c").error(), DriveError::offline());
  EXPECT_FALSE(fresh->deletes_recycled());
}

TEST_F(OneDrive, LargeWritesGoThroughAnUploadSession) {
  auto drive = client();
  struct Case {
    std::size_t size;
    std::vector<std::string> ranges;
  };
  // The sizes sit on the edges. 4194304 is the limit and opens no session, one byte more goes
  // through a session as a single piece, and 20971521 is twice 10485760 plus 1, so its third piece
  // is one byte long.
  const Case cases[] = {
      {4'194'304, {}},
      {4'194'305, {"bytes 0-4194304/4194305"}},
      {20'971'521, {"bytes 0-10485759/20971521", "bytes 10485760-20971519/20971521", "bytes 20971520-20971520/20971521"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string bytes(c.size, 'o');
    // The first byte is the case's number, which tells the files apart; the check on "blobs/p1"
    // below relies on its '1'.
    bytes[0] = static_cast<char>('0' + n);
    const std::string path = "blobs/p" + std::to_string(n++);
    fake.server().clear_log();
    auto tag = drive->put_if_absent(path, bytes);
    ASSERT_TRUE(tag) << c.size;
    std::vector<std::string> ranges;
    for (const auto& r : sent()) {
      if (r.path.starts_with("/upload/")) {
        ranges.push_back(r.header("content-range"));
        // The session's address gets the bytes but no bearer token.
        EXPECT_EQ(r.header("authorization"), "");
      }
    }
    EXPECT_EQ(ranges, c.ranges);
    if (!c.ranges.empty()) {
      // The first request opens the session, and the conflict behaviour has to be inside "item"
      // there.
      EXPECT_EQ(sent()[0].body, R"({"item":{"@microsoft.graph.conflictBehavior":"fail"}})");
    }
    EXPECT_EQ(drive->get(path)->bytes, bytes);
  }
  // A taken name is reported when the last range arrives, as Graph does, or
  // when the session opens: a conflict for put_if_absent either way.
  fake.server().clear_log();
  EXPECT_EQ(drive->put_if_absent("blobs/p1", std::string(4'194'305, 'x')).error(), DriveError::conflict());
  EXPECT_EQ(sent("PUT /upload/od/"), 1U);
  EXPECT_EQ(fake.at("blobs/p1")->content[0], '1');
  fake.server().script("createUploadSession", FakeAnswer::json(409, "{}"));
  EXPECT_EQ(drive->put_if_absent("blobs/p1", std::string(4'194'305, 'x')).error(), DriveError::conflict());
  // The log was not cleared in between, so a count still at 1 shows that the conflict at opening
  // sent no piece.
  EXPECT_EQ(sent("PUT /upload/od/"), 1U);
}

TEST_F(OneDrive, UploadsResumeWhereTheSessionSaysItGot) {
  using testing::UploadFaults;
  auto s = fast(fake.base());
  // Small limits let 40 bytes pass through the whole session logic with ranges short enough to
  // read.
  s.simple_upload_limit = 4;
  s.piece_size = 8;
  auto drive = client(s);
  const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // five pieces of 8
  struct Case {
    UploadFaults::Kind kind;
    std::vector<std::string> requests;  // to the upload address: a PUT's range, or GET
  };
  // Every second PUT meets the fault. With keep_part the session keeps 3 bytes of 8-15, that is 8
  // to 10, and its 202 names 11, so the next piece is 11-18 and no GET is needed. With fail_503
  // nothing is kept, so the GET answers 8 and the same range goes again. With drop 3 bytes are
  // kept but no answer arrives, so the client has to ask before it goes on at 11. Both uneven runs
  // end with the 7 bytes from 33 to 39.
  const Case cases[] = {
      {UploadFaults::Kind::keep_part,
       {"bytes 0-7/40", "bytes 8-15/40", "bytes 11-18/40", "bytes 19-26/40", "bytes 22-29/40", "bytes 30-37/40",
        "bytes 33-39/40"}},
      {UploadFaults::Kind::fail_503,
       {"bytes 0-7/40", "bytes 8-15/40", "GET", "bytes 8-15/40", "bytes 16-23/40", "GET", "bytes 16-23/40",
        "bytes 24-31/40", "GET", "bytes 24-31/40", "bytes 32-39/40", "GET", "bytes 32-39/40"}},
      {UploadFaults::Kind::drop,
       {"bytes 0-7/40", "bytes 8-15/40", "GET", "bytes 11-18/40", "bytes 19-26/40", "GET", "bytes 22-29/40",
        "bytes 30-37/40", "GET", "bytes 33-39/40"}},
  };
  for (const auto& c : cases) {
    fake.upload_faults({.kind = c.kind, .every = 2, .kept_part = 3});
    fake.server().clear_log();
    const std::string path = "d/f" + std::to_string(static_cast<int>(c.kind));
    auto tag = drive->put(path, bytes);
    ASSERT_TRUE(tag) << static_cast<int>(c.kind) << " " << tag.error().message << " " << log.lines().back();
    EXPECT_EQ(*tag, fake.at(path)->c_tag);
    EXPECT_EQ(fake.at(path)->content, bytes);
    std::vector<std::string> requests;
    for (const auto& r : sent()) {
      // Pieces are listed by range and status requests as GET, so the comparison covers their
      // order as well as their number.
      if (r.path.starts_with("/upload/od/")) requests.push_back(r.method == "GET" ? "GET" : r.header("content-range"));
    }
    EXPECT_EQ(requests, c.requests) << static_cast<int>(c.kind);
  }
  fake.upload_faults({});

  // A session that is gone starts over once; gone twice, the path is not found.
  fake.server().clear_log();
  // One 404 for the first piece: the second session then takes all the bytes.
  fake.server().script("PUT /upload/od/", FakeAnswer::json(404, "{}"));
  ASSERT_TRUE(drive->put("d/again", bytes));
  EXPECT_EQ(sent("createUploadSession"), 2U);
  // One answer for each of the two openings, so the second call has no session left to try.
  fake.server().script("PUT /upload/od/", FakeAnswer::json(410, "{}"));
  fake.server().script("PUT /upload/od/", FakeAnswer::json(404, "{}"));
  EXPECT_EQ(drive->put("d/again", bytes).error(), DriveError::not_found());

  // Failures in a row stop as the pipeline does; a session that never moves does not read.
  for (int i = 0; i < 3; ++i) fake.server().script("/upload/od/", FakeAnswer::status_only(500));
  EXPECT_EQ(drive->put("d/g", bytes).error(), DriveError::offline());
  EXPECT_EQ(log.count("OneDrive: put got 500 on a chunk, and stops for now"), 1U);
  for (int i = 0; i < 3; ++i) {
    // "0-" reads well but says that nothing was kept, so the offset never moves past 0.
    fake.server().script("PUT /upload/od/", FakeAnswer::json(202, R"({"nextExpectedRanges":["0-"]})"));
  }
  EXPECT_EQ(drive->put("d/g", bytes).error(), DriveError::failed("OneDrive: put failed"));
  // An empty list names no place to go on from, so a single such answer ends the upload.
  fake.server().script("PUT /upload/od/", FakeAnswer::json(202, R"({"nextExpectedRanges":[]})"));
  EXPECT_EQ(drive->put("d/g", bytes).error(), DriveError::failed("OneDrive: put failed"));
  EXPECT_FALSE(fake.at("d/g"));
}

TEST_F(OneDrive, BrokenAnswersFailAndSendNothingFurther) {
  auto s = fast(fake.base());
  // With a limit of 2, "1" goes as a simple PUT and "123456" through a session in three pieces.
  s.simple_upload_limit = 2;
  s.piece_size = 2;
  auto drive = client(s);
  // The answer has an id but no cTag, so put has no tag to return and fails despite the 200.
  fake.server().script(":/content?", FakeAnswer::json(200, R"({"id":"x"})"));
  EXPECT_EQ(drive->put("f", "1").error(), DriveError::failed("OneDrive: put failed"));
  EXPECT_EQ(log.count("OneDrive: put's answer did not read"), 1U);

  // A 200 without ranges reads as the end of the session, but it comes after the first of three
  // pieces; with bytes left over the write fails and no further piece is sent.
  fake.server().script("PUT /upload/od/", FakeAnswer::status_only(200));
  EXPECT_EQ(drive->put("g", "123456").error(), DriveError::failed("OneDrive: put failed"));
  EXPECT_EQ(sent("PUT /upload/od/"), 1U);

  // Only the last piece's 409 is a name taken; one before it is a failed write.
  fake.server().clear_log();
  fake.server().script("PUT /upload/od/", FakeAnswer::json(409, "{}"));
  EXPECT_EQ(drive->put_if_absent("g", "123456").error(), DriveError::failed("OneDrive: put_if_absent failed"));
  EXPECT_EQ(sent("PUT /upload/od/"), 1U);
  EXPECT_EQ(log.count("OneDrive: put_if_absent failed with 409"), 1U);

  fake.server().clear_log();
  fake.server().script("PUT /upload/od/", FakeAnswer::status_only(503).with("Retry-After", "31"));
  // The wait of 31 seconds is passed to the caller instead of being sat out, so the piece is sent
  // just once.
  EXPECT_EQ(drive->put("g", "123456").error(), DriveError::rate_limited(std::chrono::seconds(31)));
  EXPECT_EQ(sent("PUT /upload/od/"), 1U);

  fake.server().clear_log();
  fake.server().script("createUploadSession", FakeAnswer::json(200, R"({"uploadUrl":"http://example.com/up"})"));
  EXPECT_EQ(drive->put("g", "123456").error(), DriveError::failed("OneDrive: put failed"));
  fake.server().script("createUploadSession", FakeAnswer::json(200, R"({"upload_url":"x"})"));
  EXPECT_EQ(drive->put("g", "123456").error(), DriveError::failed("OneDrive: put failed"));
  // Covers both answers above: the address on a foreign host and the one under a field name that
  // is not read.
  EXPECT_EQ(sent("PUT /upload/od/"), 0U);
  EXPECT_FALSE(fake.at("g"));
}

// An upload address is used only on Graph's own scheme, host and port (or
// OneDrive's upload hosts): one anywhere else gets no request, so none of
// the bytes.
TEST_F(OneDrive, AnUploadAddressElsewhereGetsNoBytes) {
  // This server would accept any piece with a 202 and logs what it gets, so bytes sent to it would
  // show in its log.
  testing::LoopbackServer elsewhere([](const testing::FakeRequest&) { return FakeAnswer::status_only(202); });
  auto s = fast(fake.base());
  s.simple_upload_limit = 2;
  s.piece_size = 2;
  auto drive = client(s);
  const std::string port = std::to_string(fake.server().port());
  // Each address differs from the base in one way that matters: another port, another name for the
  // same machine, https in place of http, and a host that is not on the list.
  for (const std::string& address : {elsewhere.base() + "/upload/od/x", "http://localhost:" + port + "/upload/od/x",
                                     "https://127.0.0.1:" + port + "/upload/od/x",
                                     std::string("https://upload.example.com/upload/od/x")}) {
    fake.server().clear_log();
    fake.server().script("createUploadSession", FakeAnswer::json(200, R"({"uploadUrl":")" + address + "\"}"));
    EXPECT_EQ(drive->put("g", "123456").error(), DriveError::failed("OneDrive: put failed")) << address;
    EXPECT_EQ(sent("PUT "), 0U) << address;
  }
  EXPECT_TRUE(elsewhere.log().empty());
  EXPECT_FALSE(fake.at("g"));
}

TEST_F(OneDrive, ListingFollowsNextLinksOnlyOnItsOwnOrigin) {
  auto s = fast(fake.base());
  s.page_size = 2;
  auto drive = client(s);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(drive->put("d/f" + std::to_string(i), "x"));
  fake.server().clear_log();
  auto listed = drive->list("d");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 5U);
  // Five files in pages of two: 2, 2 and 1.
  EXPECT_EQ(sent().size(), 3U);

  fake.server().script("GET /v1.0/me/drive/special/approot:/d:/children",
                       FakeAnswer::json(200, R"({"value":[{"name":"a","file":{}}],"@odata.nextLink":"https://evil.example/v1.0/next"})"));
  // The page held a readable entry, yet the whole listing fails; a partial list would look like a
  // complete one.
  EXPECT_EQ(drive->list("d").error(), DriveError::failed("OneDrive: list failed"));
  EXPECT_EQ(log.count("OneDrive: list's next page is on another host, and was not asked for"), 1U);
  // "values" is not the field the page is read from, so this is an unreadable answer and not an
  // empty folder.
  fake.server().script("GET /v1.0/me/drive/special/approot:/d:/children", FakeAnswer::json(200, R"({"values":[]})"));
  EXPECT_EQ(drive->list("d").error(), DriveError::failed("OneDrive: list failed"));
}

TEST_F(OneDrive, AListingThatNeverEndsStopsAsAFailedRead) {
  auto s = fast(fake.base());
  s.page_size = 2;
  s.http.most_pages = 3;
  auto drive = client(s);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(drive->put("d/f" + std::to_string(i), "x"));
  ASSERT_EQ(drive->list("d")->size(), 6U);  // three pages: at the cap
  // Three pages of two hold six files. The seventh needs a fourth page, which is refused before it
  // is asked for, so three requests are logged.
  ASSERT_TRUE(drive->put("d/f6", "x"));
  fake.server().clear_log();
  EXPECT_EQ(drive->list("d").error(), DriveError::listing_too_long("OneDrive: list failed"));
  EXPECT_EQ(sent().size(), 3U);
  EXPECT_EQ(log.count("OneDrive: list read 3 pages and the drive offered more, so it stops"), 1U);

  // The same next link again: the listing ends at the first repeat.
  const std::string again = R"({"value":[{"name":"a","file":{}}],"@odata.nextLink":")" + fake.base() + R"(/again"})";
  const std::string children = "GET /v1.0/me/drive/special/approot:/d:/children";
  fake.server().script(children, FakeAnswer::json(200, again));
  fake.server().script("GET /v1.0/again", FakeAnswer::json(200, again));
  // This empty page would end the listing with success if the repeated link were asked for again.
  // Two requests and the error show that it never is.
  fake.server().script("GET /v1.0/again", FakeAnswer::json(200, R"({"value":[]})"));
  fake.server().clear_log();
  EXPECT_EQ(client()->list("d").error(), DriveError::listing_too_long("OneDrive: list failed"));
  EXPECT_EQ(sent().size(), 2U);
  EXPECT_EQ(log.count("OneDrive: list's next page was one it had read, so it stops"), 1U);
}

// A drive that hands out ever-new next links or pages of endless entries:
// the listing ends as a failed read where the run's pages run out, and keeps
// no page that would take it past its own cap of entries.
TEST_F(OneDrive, ListingsAreBoundedInPagesAndEntries) {
  // The budget counts pages after the first of a listing, so with 2 the first script below can
  // still read three.
  auto budget = std::make_shared<ListingBudget>(ListingBounds{.pages = 2});
  auto s = fast(fake.base());
  s.http.most_entries = 3;
  s.http.run_listings = budget;
  auto drive = client(s);
  ASSERT_TRUE(drive->put("d/f", "x"));
  const std::string children = "GET /v1.0/me/drive/special/approot:/d:/children";
  // Makes a page of n entries; an empty next leaves the link out, which ends the listing.
  const auto page = [&](int n, const std::string& next) {
    std::string items;
    for (int i = 0; i < n; ++i) items += std::string(i == 0 ? "" : ",") + R"({"name":"e","file":{}})";
    std::string link = next.empty() ? "" : R"(,"@odata.nextLink":")" + fake.base() + "/" + next + "\"";
    return FakeAnswer::json(200, R"({"value":[)" + items + "]" + link + "}");
  };
  const auto failed = DriveError::listing_too_long("OneDrive: list failed");

  // One entry a page keeps the total at the cap of 3, so only the budget can stop this listing, at
  // the link to "new2".
  fake.server().script(children, page(1, "new0"));
  fake.server().script("GET /v1.0/new0", page(1, "new1"));
  fake.server().script("GET /v1.0/new1", page(1, "new2"));
  fake.server().clear_log();
  EXPECT_EQ(drive->list("d").error(), failed);
  EXPECT_EQ(sent().size(), 3U);
  EXPECT_EQ(log.count("OneDrive: list would pass the 2 further pages the drive's listings may read in one sync run, "
                      "so it stops"),
            1U);

  // The first listing used up both further pages; without the renewal "more" would be refused
  // before the cap on entries is reached.
  budget->renew();
  fake.server().script(children, page(2, "more"));
  fake.server().script("GET /v1.0/more", page(2, ""));
  fake.server().clear_log();
  EXPECT_EQ(drive->list("d").error(), failed);
  EXPECT_EQ(sent().size(), 2U);
  // Two and two make 4, past the cap of 3, though the second page has no further link.
  EXPECT_EQ(log.count("OneDrive: list would hold more than 3 entries, so it stops"), 1U);
  fake.server().script(children, page(3, ""));
  // Exactly 3 entries in one page are still allowed.
  EXPECT_EQ(drive->list("d")->size(), 3U);
}

TEST_F(OneDrive, ContentFollowsARedirect) {
  auto drive = client();
  ASSERT_TRUE(drive->put("p.png", "picture"));
  fake.redirect_content(true);
  auto got = drive->get("p.png");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "picture");
  // The last request went to the address the redirect named, so the bytes did not come from the
  // content address itself.
  EXPECT_EQ(fake.server().log().back().path.substr(0, 10), "/download/");
}

// A note file above 64 MiB (a sealed note with two large pictures, while
// sealed notes sync) comes back whole, through the redirect OneDrive answers
// content with.
TEST_F(OneDrive, AFileAbove64MiBDownloadsWhole) {
  // 67112960 bytes, 4096 past 64 MiB. The braces mark both ends, so a cut or shifted body does not
  // compare equal.
  std::string big(64 * 1024 * 1024 + 4096, 'n');
  big.front() = '{';
  big.back() = '}';
  // Placed straight into the fake, so the test does not depend on a large upload.
  fake.add_file("stacks/s/big.json", big);
  fake.redirect_content(true);
  auto got = client()->get("stacks/s/big.json");
  ASSERT_TRUE(got) << drive_error_words(got.error());
  EXPECT_EQ(got->bytes.size(), big.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both bodies.
  EXPECT_TRUE(got->bytes == big);
  EXPECT_EQ(got->tag, fake.at("stacks/s/big.json")->c_tag);
}

TEST_F(OneDrive, OperationsOnTheRuntimeAreRefusedAndSendNothing) {
  auto drive = client();
  Runtime rt(1, 1);
  std::promise<DriveError> listed;
  // The call has to run on a pool thread, since that is what makes it refused; the promise carries
  // the error back, and waiting for it keeps the captured references alive.
  asio::post(rt.pool(), [&] { listed.set_value(drive->list("").error()); });
  EXPECT_EQ(listed.get_future().get(), DriveError::failed("OneDrive: list failed"));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(log.count("OneDrive: list was called on the async runtime, and refused"), 1U);
}

}  // namespace
}  // namespace quillory::desktop
