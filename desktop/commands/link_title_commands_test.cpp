/*
 * Runs the link-title commands against a loopback server and checks four things: the answer to the
 * page, the announced changes, the stored title and the requests the server saw. FetchFixture
 * registers a fetcher that may reach local addresses, and cmd_fetch_link_title prefers it to its
 * own; one test uses the plain CommandFixture to exercise the command's own fetcher. Each test
 * switches link titles on before it expects a fetch to be tried.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "desktop/commands/commands_test_support.h"
#include "desktop/drives/testing/loopback_server.h"
#include "desktop/link_fetch/link_fetcher_test_support.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeRequest;
using testing::LoopbackServer;

struct FetchFixture : CommandFixture {
  LoopbackServer server{[](const FakeRequest&) {
    // The blanks inside the title element must be gone by the time the title is stored: the tests
    // expect "The Page".
    return FakeAnswer::bytes(200, "<title>  The Page </title>").with("Content-Type", "text/html");
  }};

  FetchFixture() {
    // The command looks for a registered LinkFetcher at each call, so this has to happen before
    // the first fetch; without it the public-web fetcher would refuse this server.
    ctx->handle()->manage(std::make_shared<LinkFetcher>(LinkFetcherTestAccess::local_allowed()));
  }
  std::string note_linking(const std::string& path) {
    auto note = ok("note_create", {{"stackId", first_stack()}, {"new", new_note("<p>see " + server.base() + path + "</p>")}});
    return note["id"].get<std::string>();
  }
};

TEST(FetchLinkTitle, StoresTheTitleAndAnnouncesNotesOnce) {
  FetchFixture f;
  const auto id = f.note_linking("/page");
  EXPECT_EQ(f.error_code("fetch_link_title", {{"noteId", id}}), "invalid_input");  // switched off
  // An empty log tells a call refused beforehand from one that fetched the page and then dropped
  // the title.
  EXPECT_TRUE(f.server.log().empty());

  f.ok("set_link_titles_enabled", {{"enabled", true}});
  // Drops whatever the note and the switch announced, so that the count of 1 below is about the
  // fetch alone.
  f.shell->clear_events();
  EXPECT_EQ(f.ok("fetch_link_title", {{"noteId", id}}), (nlohmann::json{{"enabled", true}, {"title", "The Page"}}));
  const auto changes = f.changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].starts_with("notes:"));
  EXPECT_EQ(f.ok("link_preview", {{"noteId", id}})["title"], "The Page");
}

TEST(FetchLinkTitle, FailuresStoreNothingAndAnnounceNothing) {
  FetchFixture f;
  f.ok("set_link_titles_enabled", {{"enabled", true}});
  const auto id = f.note_linking("/missing");
  f.server.script("GET /missing", FakeAnswer::status_only(404));
  f.shell->clear_events();
  auto a = f.call("fetch_link_title", {{"noteId", id}});
  ASSERT_EQ(a.kind, platform::Answer::Kind::error);
  // The answer carries no HTTP status. Links with credentials get the same object below, so the
  // page cannot tell the two causes apart.
  EXPECT_EQ(nlohmann::json::parse(a.text),
            (nlohmann::json{{"code", "link_title"},
                            {"message", "Could not fetch this title. The link still works; only public web pages are supported."},
                            {"path", nullptr}}));
  EXPECT_TRUE(f.changes().empty());
  EXPECT_EQ(f.ok("link_preview", {{"noteId", id}})["title"], nullptr);

  const auto plain = f.ok("note_create", {{"stackId", f.first_stack()}, {"new", new_note("<p>no link</p>")}});
  EXPECT_EQ(f.error_code("fetch_link_title", {{"noteId", plain["id"]}}), "not_found");
}

// A link with a user name or password reaches the fetch, whose answer it
// gets; nothing is sent to the server and nothing is stored.
TEST(FetchLinkTitle, ALinkWithCredentialsGetsTheFetchsAnswerAndSendsNothing) {
  FetchFixture f;
  f.ok("set_link_titles_enabled", {{"enabled", true}});
  const std::string authority = f.server.base().substr(std::string("http://").size());
  for (const std::string& userinfo : {"admin:hunter2@", "admin@", ":hunter2@"}) {
    auto note = f.ok("note_create",
                     {{"stackId", f.first_stack()}, {"new", new_note("<p>http://" + userinfo + authority + "/</p>")}});
    auto a = f.call("fetch_link_title", {{"noteId", note["id"]}});
    ASSERT_EQ(a.kind, platform::Answer::Kind::error) << userinfo;
    EXPECT_EQ(nlohmann::json::parse(a.text),
              (nlohmann::json{{"code", "link_title"},
                              {"message", "Could not fetch this title. The link still works; only public web pages are supported."},
                              {"path", nullptr}}))
        << userinfo;
    EXPECT_EQ(f.ok("link_preview", {{"noteId", note["id"]}})["title"], nullptr);
  }
  // This fixture's fetcher may reach the server, so it is the credentials, not the local address,
  // that keep the log empty for all three links.
  EXPECT_TRUE(f.server.log().empty());
}

TEST(FetchLinkTitle, TheCommandsOwnFetcherRefusesLocalAddresses) {
  CommandFixture f;
  LoopbackServer server([](const FakeRequest&) { return FakeAnswer::bytes(200, "<title>x</title>"); });
  f.ok("set_link_titles_enabled", {{"enabled", true}});
  auto note = f.ok("note_create", {{"stackId", f.first_stack()}, {"new", new_note("<p>" + server.base() + "/</p>")}});
  EXPECT_EQ(f.error_code("fetch_link_title", {{"noteId", note["id"]}}), "link_title");
  EXPECT_TRUE(server.log().empty());
}

TEST(FetchLinkTitle, TwoFetchesAtATimeTheRestAreBusy) {
  FetchFixture f;
  f.ok("set_link_titles_enabled", {{"enabled", true}});
  // The delay keeps the first two permits taken while the other calls arrive. With instant answers
  // a permit could come back in time for a third fetch, and the counts would no longer be 2 and
  // 18.
  f.server.set_latency(400ms);
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(f.note_linking("/p" + std::to_string(i)));
  std::vector<std::future<platform::Answer>> calls;
  for (const auto& id : ids) {
    // All calls are started before the first get(); waiting inside this loop would run them one by
    // one and none would be busy.
    calls.push_back(f.shell->invoke_async("main", "fetch_link_title", nlohmann::json{{"noteId", id}}.dump()));
  }
  int titles = 0;
  int busy = 0;
  for (auto& c : calls) {
    auto a = c.get();
    if (a.kind == platform::Answer::Kind::value) ++titles;
    if (a.kind == platform::Answer::Kind::error && nlohmann::json::parse(a.text)["code"] == "link_busy") ++busy;
  }
  EXPECT_EQ(titles, 2);
  EXPECT_EQ(busy, 18);
  // The permits come back once the fetches end.
  EXPECT_EQ(f.ok("fetch_link_title", {{"noteId", ids[5]}})["title"], "The Page");
}

}  // namespace
}  // namespace quillory::desktop
