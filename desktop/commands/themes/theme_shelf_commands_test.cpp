// The shelf commands end to end against a loopback shelf, over a real store
// and a real themes folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "core/crypto/sha256.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/package/theme_fixtures_test_support.h"
#include "core/themes/zip/theme_zip_build.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/themes/testing/shelf_server.h"
#include "desktop/themes/theme_shelf_state.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;
using testing::ShelfServer;
using testing::TestCa;

// Size and hash are computed from the bytes passed in, so an entry fits a download only when the
// server hands out those same bytes. With "x" the entry says 1 byte, which will do for themes
// whose package is never fetched.
nlohmann::json shelf_entry(const std::string& id, const std::string& zip) {
  return {{"id", id}, {"name", "Theme " + id}, {"feel", "calm"}, {"builtIn", false},
          {"bytes", zip.size()}, {"sha256", sha256_hex(zip)}};
}

// Members are built in the order they are declared, and later ones use earlier ones: the server
// takes the CA, and the shelf takes the server's origin and the CA's file. Moving one up would
// read a member not yet built.
struct ThemeShelfCommandsTest : ::testing::Test, CommandFixture {
  TestCa ca;
  ShelfServer server{ca};
  std::shared_ptr<ThemeShelf> shelf = theme_shelf_new(server.origin(), ca.pem_path());
  std::shared_ptr<ThemeImports> imports = std::make_shared<ThemeImports>();
  // Built once and used for both the list entry and the served file, so the size and hash in the
  // list match the download unless a test changes one of them.
  std::string night_zip = *theme_zip_build(theme_ops_fixtures::package("night"));

  // Hands the shelf and the imports to the handle the commands run with. The test keeps its own
  // pointers, which is how it can look at imports->session later.
  ThemeShelfCommandsTest() {
    ctx->handle()->manage(shelf);
    ctx->handle()->manage(imports);
    // The three ids give three different states: night has to be downloaded, polaroid is in the
    // app's catalogue and basic is built in. The last two have no package on the server.
    serve_index({shelf_entry("night", night_zip), shelf_entry("polaroid", "x"), shelf_entry("basic", "x")});
    serve("themes/files/quillory-theme-night.zip", night_zip);
    // Only the dark picture is served, so asking for night's light one gets a 404.
    serve("img/screens/night-dark-thumb.webp", theme_fixtures::webp(8, 8));
  }
  // Serving a path again replaces its earlier answer; the tests use this to change the list while
  // the shelf is running.
  void serve(const std::string& path, std::string body) { server.put("/" + path, std::move(body)); }
  void serve_index(nlohmann::json themes) {
    serve("themes/index.json", nlohmann::json{{"format", 1}, {"themes", std::move(themes)}}.dump());
  }
  // The error code of an answer, or "" for a value, bytes or a rejection. Comparing with a code
  // therefore also checks that the command failed with an error and was not rejected.
  std::string code_of(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(std::move(command), args);
    return a.kind == platform::Answer::Kind::error ? nlohmann::json::parse(a.text).at("code").get<std::string>()
                                                   : "";
  }
  // The bytes of a bytes answer; fails the test for any other answer.
  std::string bytes_of(std::string command, const nlohmann::json& args) {
    auto a = call(std::move(command), args);
    EXPECT_EQ(a.kind, platform::Answer::Kind::bytes) << a.text;
    return a.kind == platform::Answer::Kind::bytes ? a.text : "";
  }
  // Like code_of, but for the text shown to the user; "" again means the answer was no error.
  std::string message_of(std::string command, const nlohmann::json& args) {
    auto a = call(std::move(command), args);
    return a.kind == platform::Answer::Kind::error ? nlohmann::json::parse(a.text).at("message").get<std::string>()
                                                   : "";
  }
  // The main window's events in the order sent. A data-changed event is listed by its area, so
  // "appearance" and "settings" below are areas, while "themes-changed" is an event's own name.
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : shell->events("main")) {
      out.push_back(e.name == "data-changed" ? nlohmann::json::parse(e.payload)["area"].get<std::string>() : e.name);
    }
    return out;
  }
};

TEST_F(ThemeShelfCommandsTest, ListThumbPrepareAndAdd) {
  EXPECT_EQ(ok("theme_shelf_enabled"), true);
  const auto list = ok("theme_shelf_list");
  ASSERT_EQ(list.size(), 3u);
  // The whole entry is compared, so an extra field would fail: sha256 and builtIn from the served
  // list must not show up in the answer. Both sides go through the JSON library, which sorts the
  // keys, so the order written here doesn't matter.
  EXPECT_EQ(list[0].dump(), nlohmann::json::parse(R"({"id":"night","name":"Theme night","feel":"calm","bytes":)" +
                                                  std::to_string(night_zip.size()) +
                                                  R"(,"state":"available","catalog":false})")
                                .dump());
  EXPECT_EQ(list[1]["state"], "available");
  // The served entry says nothing about a catalogue, so this flag is worked out by the app.
  EXPECT_EQ(list[1]["catalog"], true);
  EXPECT_EQ(list[2]["state"], "builtIn");

  // The picture: its exact bytes, not JSON, fetched once, then answered from the cache.
  const std::string thumb = bytes_of("theme_shelf_thumb", {{"id", "night"}, {"mode", "dark"}});
  EXPECT_EQ(thumb, theme_fixtures::webp(8, 8));
  EXPECT_EQ(bytes_of("theme_shelf_thumb", {{"id", "night"}, {"mode", "dark"}}), thumb);
  // Two answers but one request: the second call was met from the cache.
  EXPECT_EQ(server.requests("/img/screens/night-dark-thumb"), 1u);
  theme_sessions_clear(*ctx->handle());  // the window went to the tray: pictures are fetched again
  EXPECT_EQ(bytes_of("theme_shelf_thumb", {{"id", "night"}, {"mode", "dark"}}), thumb);
  EXPECT_EQ(server.requests("/img/screens/night-dark-thumb"), 2u);
  EXPECT_EQ(code_of("theme_shelf_thumb", {{"id", "night"}, {"mode", "light"}}), "theme_shelf_thumb");  // 404
  // The mode is matched by case, and a wrong one is an argument fault: the call is rejected
  // instead of answering an error code.
  EXPECT_EQ(call("theme_shelf_thumb", {{"id", "night"}, {"mode", "Dark"}}).kind, platform::Answer::Kind::rejection);

  // Prepare opens the import session; theme_install installs it.
  const auto pick = ok("theme_shelf_prepare", {{"id", "night"}});
  EXPECT_EQ(pick["preview"]["manifest"]["id"], "night");
  // The ticket from prepare is what ties the install to the package just downloaded.
  ok("theme_install", {{"ticket", pick["ticket"]}, {"policy", "reject"}});
  EXPECT_TRUE(fs::exists(dir.path() / "Quillory" / "themes" / "night" / "theme.css"));
  // The served list is unchanged, so the new state comes from what is installed here.
  EXPECT_EQ(ok("theme_shelf_list")[0]["state"], "installed");

  // A catalogue theme is added, not downloaded; the second add announces only the data change.
  shell->clear_events();
  EXPECT_TRUE(ok("theme_shelf_add", {{"id", "polaroid"}}).is_null());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"appearance", "themes-changed"}));
  shell->clear_events();
  ok("theme_shelf_add", {{"id", "polaroid"}});
  EXPECT_EQ(event_names(), (std::vector<std::string>{"appearance"}));
  EXPECT_EQ(ok("theme_shelf_list")[1]["state"], "added");
  EXPECT_EQ(server.requests("/themes/files/quillory-theme-polaroid"), 0u);

  EXPECT_EQ(message_of("theme_shelf_add", {{"id", "basic"}}),
            "Only a theme that comes with Quillory can be added this way.");
  EXPECT_EQ(message_of("theme_shelf_prepare", {{"id", "basic"}}),
            "That theme comes with Quillory, so there's nothing to download.");
  // An id missing from the list gets its own code, unlike basic above, which is listed but has
  // nothing to download.
  EXPECT_EQ(code_of("theme_shelf_prepare", {{"id", "unlisted"}}), "theme_shelf_unknown");
}

TEST_F(ThemeShelfCommandsTest, OffRefusesWithoutAnyRequestAndForgetsTheList) {
  ok("theme_shelf_list");
  // The number of requests so far; the same number after the refused calls proves that none of
  // them reached the server.
  const std::size_t asked = server.log().size();
  shell->clear_events();
  EXPECT_EQ(ok("set_theme_shelf_enabled", {{"enabled", false}}), false);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"settings"}));
  EXPECT_EQ(ok("theme_shelf_enabled"), false);
  // All four commands get the same arguments, so the refusal is the same whether or not a command
  // has a use for them.
  for (const char* command : {"theme_shelf_list", "theme_shelf_thumb", "theme_shelf_prepare", "theme_shelf_add"}) {
    EXPECT_EQ(code_of(command, {{"id", "night"}, {"mode", "dark"}}), "theme_shelf_off") << command;
  }
  EXPECT_EQ(server.log().size(), asked);
  EXPECT_EQ(ok("set_theme_shelf_enabled", {{"enabled", true}}), true);
  // night was in the list fetched at the start, yet it is unknown now: turning the shelf off
  // dropped the list, and turning it on doesn't fetch a new one. theme_shelf_list has to run again
  // first.
  EXPECT_EQ(code_of("theme_shelf_thumb", {{"id", "night"}, {"mode", "dark"}}), "theme_shelf_unknown");
}

TEST_F(ThemeShelfCommandsTest, RefusedListsAndPackages) {
  // A package that is not the one the list describes, and one of another id.
  const std::string other = *theme_zip_build(theme_ops_fixtures::package("dusk"));
  auto tampered = shelf_entry("night", night_zip);
  // Only the hash is changed and the size stays right, so it is the hash check that has to catch
  // this one.
  tampered["sha256"] = sha256_hex(std::string_view("something else"));
  // This download matches its entry in size and hash, but the package was built for dusk and is
  // listed as moon, so the id inside has to be compared too.
  serve("themes/files/quillory-theme-moon.zip", other);
  // The entry for broken is true to its bytes, so it passes the download checks and fails later,
  // when the package is opened. That is why its code differs from the two above.
  serve_index({tampered, shelf_entry("moon", other), shelf_entry("broken", "not a zip")});
  serve("themes/files/quillory-theme-broken.zip", "not a zip");
  ok("theme_shelf_list");
  for (const char* id : {"night", "moon"}) {
    EXPECT_EQ(message_of("theme_shelf_prepare", {{"id", id}}), "That theme didn't download correctly. Try again.")
        << id;
  }
  EXPECT_EQ(code_of("theme_shelf_prepare", {{"id", "broken"}}), "theme_package");
  // None of the three failed prepares left an import session open.
  EXPECT_FALSE(imports->session);

  // A list that breaks a rule is refused and the last good one kept.
  serve("themes/index.json", R"({"format":2,"themes":[]})");
  EXPECT_EQ(message_of("theme_shelf_list", {}), "The theme shelf's list didn't come through. Try again later.");
  // Getting theme_package and not theme_shelf_unknown shows that broken is still listed, so the
  // earlier list survived the refused one.
  EXPECT_EQ(code_of("theme_shelf_prepare", {{"id", "broken"}}), "theme_package");
  // One byte over the limit, the smallest list that is too long.
  serve("themes/index.json", std::string(theme_shelf::kMaxListBytes + 1, ' '));
  EXPECT_EQ(code_of("theme_shelf_list"), "theme_shelf_list");
}

TEST_F(ThemeShelfCommandsTest, AtMostFourPictureDownloadsAtOnce) {
  ShelfServer slow(ca);
  // Each answer is held for 150 ms so that requests overlap; with instant answers the count of
  // open ones would say little about the limit.
  slow.set_answer_delay(std::chrono::milliseconds(150));
  nlohmann::json themes = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) {
    themes.push_back(shelf_entry("t" + std::to_string(i), "x"));
    slow.put("/img/screens/t" + std::to_string(i) + "-light-thumb.webp", theme_fixtures::webp(8, 8));
  }
  slow.put("/themes/index.json", nlohmann::json{{"format", 1}, {"themes", themes}}.dump());
  // Takes the place of the fixture's shelf, so the commands below talk to the slow server.
  ctx->handle()->manage(theme_shelf_new(slow.origin(), ca.pem_path()));
  ASSERT_EQ(ok("theme_shelf_list").size(), 16u);
  std::vector<std::future<platform::Answer>> calls;
  for (int i = 0; i < 16; ++i) {
    // One thread per picture, because call waits for its answer; the 16 calls are then waiting
    // together.
    calls.push_back(std::async(std::launch::async, [this, i] {
      return call("theme_shelf_thumb", {{"id", "t" + std::to_string(i)}, {"mode", "light"}});
    }));
  }
  for (auto& c : calls) EXPECT_EQ(c.get().kind, platform::Answer::Kind::bytes);
  // Every picture was fetched once: the limit makes calls wait, it doesn't drop them.
  EXPECT_EQ(slow.requests("/img/screens/"), 16u);
  EXPECT_LE(slow.most_open(), 4);
  // The lower bound is just 1, so a busy machine on which the requests happen not to overlap still
  // passes.
  EXPECT_GE(slow.most_open(), 1);
}

// The dialog asks for every picture at once. With a shelf that takes the
// requests and never answers, the pictures wait on the shelf's own threads:
// a note save and a stream read still find the blocking
// pool free, and a cached picture is still answered. Turning the shelf off
// ends every picture, sent or waiting.
TEST_F(ThemeShelfCommandsTest, AStalledShelfsPicturesHoldUpNoOtherCommand) {
  ShelfServer stalled(ca);
  nlohmann::json themes = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) themes.push_back(shelf_entry("t" + std::to_string(i), "x"));
  themes.push_back(shelf_entry("night", night_zip));
  stalled.put("/themes/index.json", nlohmann::json{{"format", 1}, {"themes", themes}}.dump());
  stalled.put("/img/screens/night-dark-thumb.webp", theme_fixtures::webp(8, 8));
  ctx->handle()->manage(theme_shelf_new(stalled.origin(), ca.pem_path()));
  ASSERT_EQ(ok("theme_shelf_list").size(), 17u);
  // Fetched while the server still answers, so this picture is in the cache before the stall.
  const std::string cached = bytes_of("theme_shelf_thumb", {{"id", "night"}, {"mode", "dark"}});
  const std::string stack = first_stack();
  const auto made = ok("note_create", {{"stackId", stack}, {"new", new_note("<p>first</p>")}});

  // Set only after the list, the cached picture and the note are in place. The delay is far longer
  // than the 10 seconds allowed below, so no picture can finish by itself during the test.
  stalled.set_answer_delay(std::chrono::minutes(5));
  std::vector<std::future<platform::Answer>> pictures;
  for (int i = 0; i < 16; ++i) {
    // 16 ids in two modes make 32 requests, none of them in the cache.
    for (const char* mode : {"light", "dark"}) {
      pictures.push_back(shell->invoke_async("main", "theme_shelf_thumb",
                                             nlohmann::json{{"id", "t" + std::to_string(i)}, {"mode", mode}}.dump()));
    }
  }
  // Waits until the picture threads have all sent a request; from here on the other pictures can
  // only queue.
  while (stalled.requests("/img/screens/t") < kShelfPictureThreads) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sends one command and allows it 10 seconds, so one stuck behind the pictures fails here and
  // not after minutes.
  const auto bounded = [this](std::string command, nlohmann::json args) {
    auto answer = shell->invoke_async("main", std::move(command), args.dump());
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "held up by the pictures";
    return answer.get();
  };
  EXPECT_EQ(bounded("note_update", {{"id", made["id"]}, {"patch", {{"html", "<p>saved while the shelf stalls</p>"}}}}).kind,
            platform::Answer::Kind::value);
  EXPECT_EQ(bounded("stream_index", {{"query", {{"stackId", stack}, {"filter", "all"}, {"sort", "newest"}}}}).kind,
            platform::Answer::Kind::value);
  EXPECT_EQ(bounded("theme_shelf_thumb", {{"id", "night"}, {"mode", "dark"}}).text, cached);
  // The prefix ends in "t", so night's own picture isn't counted.
  EXPECT_EQ(stalled.requests("/img/screens/t"), kShelfPictureThreads) << "the others wait their turn";

  EXPECT_EQ(ok("set_theme_shelf_enabled", {{"enabled", false}}), false);
  for (auto& picture : pictures) {
    // Waits for the picture to end. With the five-minute delay still set, an early answer can only
    // come from turning the shelf off.
    const auto answer = picture.get();
    ASSERT_EQ(answer.kind, platform::Answer::Kind::error);
    EXPECT_EQ(nlohmann::json::parse(answer.text)["code"], "theme_shelf_off");
  }
  EXPECT_EQ(stalled.requests("/img/screens/t"), kShelfPictureThreads) << "none waiting was sent after the shelf went off";
}

TEST_F(ThemeShelfCommandsTest, AnUntrustedShelfIsOfflineAndNothingIsDownloaded) {
  for (auto identity : {ShelfServer::Identity::untrusted, ShelfServer::Identity::wrong_host}) {
    ShelfServer bad(ca, identity);
    // The list itself is well formed, so the failure has to come from the server's identity.
    bad.put("/themes/index.json", nlohmann::json{{"format", 1}, {"themes", nlohmann::json::array()}}.dump());
    ctx->handle()->manage(theme_shelf_new(bad.origin(), ca.pem_path()));
    EXPECT_EQ(message_of("theme_shelf_list", {}), "Couldn't reach the theme shelf. Check your connection and try again.");
    // No request was logged, so the connection was given up before one was sent.
    EXPECT_TRUE(bad.log().empty());
  }
}

TEST_F(ThemeShelfCommandsTest, TurningTheShelfOffEndsAPictureRequestButNotAPackageDownload) {
  ok("theme_shelf_list");
  // Much longer than the 5 seconds allowed below, so a picture that waited for its whole body
  // would fail the test.
  server.set_pause(std::chrono::seconds(20));
  server.trick("/img/screens/night-dark-thumb.webp", testing::ShelfTrick::slow_body);
  const auto started = std::chrono::steady_clock::now();
  auto thumb =
      std::async(std::launch::async, [this] { return code_of("theme_shelf_thumb", {{"id", "night"}, {"mode", "dark"}}); });
  while (server.requests("/img/screens/") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Sent only once the server has seen the picture's request, so this ends a running download and
  // not a waiting one.
  EXPECT_EQ(ok("set_theme_shelf_enabled", {{"enabled", false}}), false);
  EXPECT_EQ(thumb.get(), "theme_shelf_off");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  EXPECT_EQ(ok("set_theme_shelf_enabled", {{"enabled", true}}), true);
  // Turning the shelf off forgot the list, and prepare needs it.
  ok("theme_shelf_list");
  // Long enough for the shelf to be turned off in the middle of the download, short enough for the
  // download to finish.
  server.set_pause(std::chrono::milliseconds(800));
  server.trick("/themes/files/quillory-theme-night.zip", testing::ShelfTrick::slow_body);
  auto prepare = std::async(std::launch::async, [this] { return call("theme_shelf_prepare", {{"id", "night"}}); });
  while (server.requests("/themes/files/") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ok("set_theme_shelf_enabled", {{"enabled", false}}), false);
  // The shelf went off while the package was arriving, and prepare still answers a value and opens
  // its import session.
  EXPECT_EQ(prepare.get().kind, platform::Answer::Kind::value);
  EXPECT_TRUE(imports->session);
}

}  // namespace
}  // namespace quillory::desktop
