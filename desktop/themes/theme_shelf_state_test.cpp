/*
 * Exercises the shelf's fetch, error mapping, list, picture cache and download check. The fetch
 * tests talk HTTPS to a ShelfServer built from a TestCa, and their shelf trusts that authority's
 * PEM file, so the TestCa has to outlive every fetch. Server tricks bring about the failures, and
 * the server's log shows what was really asked. The state tests make no request: they pass entries
 * and pictures in directly, with the generation read beforehand, then turn the shelf off and check
 * that the old generation is refused.
 */
#include "desktop/themes/theme_shelf_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "core/crypto/sha256.h"
#include "desktop/themes/testing/shelf_server.h"

namespace quillory::desktop {

namespace {

using testing::ShelfServer;
using testing::ShelfTrick;
using testing::TestCa;
using namespace std::chrono_literals;

// The shelf keeps just the path of the PEM file, so ca must still be alive when a fetch reads it.
std::shared_ptr<ThemeShelf> client_of(const ShelfServer& server, const TestCa& ca) {
  auto shelf = theme_shelf_new(server.origin(), ca.pem_path());
  shelf->connect_time_limit = 3s;
  return shelf;
}

TEST(ThemeShelfFetch, LimitsAndFailureKindsOverHttps) {
  TestCa ca;
  ShelfServer server(ca);
  // Longer than the 700 ms limit of the slow-body case, shorter than the 5 s given to the others.
  server.set_pause(1500ms);
  auto shelf = client_of(server, ca);
  server.put("/themes/index.json", std::string(100, 'x'));

  auto whole = theme_shelf_fetch(*shelf, kThemeShelfIndexPath, 5s, 100);  // exactly the limit passes
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 100u);
  const auto sent = server.log().back();
  EXPECT_EQ(sent.line, "GET /themes/index.json");
  EXPECT_EQ(sent.headers.at("user-agent"), "Quillory/0.1.0 themes");
  EXPECT_EQ(sent.headers.at("accept-encoding"), "identity");

  struct Case {
    const char* path;
    std::string body;
    ShelfTrick trick;
    std::chrono::milliseconds time_limit;
    std::uint64_t limit;
    ShelfFetchFailure want;
  };
  // The 64-byte bodies are well under the limit of 100, so size cannot be what fails them. The
  // no-length case has no announced size to refuse early, so the cap has to hold while the body is
  // being read.
  const Case cases[] = {
      {"over-by-one", std::string(101, 'x'), ShelfTrick::none, 5s, 100, ShelfFetchFailure::too_large},
      {"length-over-limit", std::string(1 << 20, 'x'), ShelfTrick::none, 5s, 100, ShelfFetchFailure::too_large},
      {"no-length-past-limit", std::string(1 << 20, 'x'), ShelfTrick::no_length, 5s, 100, ShelfFetchFailure::too_large},
      {"redirect", "x", ShelfTrick::redirect, 5s, 100, ShelfFetchFailure::not_ok},
      {"no-content", "x", ShelfTrick::no_content, 5s, 100, ShelfFetchFailure::not_ok},
      {"slow-body", std::string(64, 'x'), ShelfTrick::slow_body, 700ms, 100, ShelfFetchFailure::timed_out},
      {"cut-mid-body", std::string(64, 'x'), ShelfTrick::cut_body, 5s, 100, ShelfFetchFailure::no_connection},
      {"length-above-body", std::string(64, 'x'), ShelfTrick::length_high, 5s, 100, ShelfFetchFailure::no_connection},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("/img/") + c.path;
    server.put(path, c.body);
    server.trick(path, c.trick);
    // The server's paths start with a slash and theme_shelf_fetch refuses one, so it is cut off
    // here.
    auto got = theme_shelf_fetch(*shelf, path.substr(1), c.time_limit, c.limit);
    // Must be an ASSERT: reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error(), c.want) << c.path;
  }
  EXPECT_EQ(theme_shelf_fetch(*shelf, "img/missing", 5s, 100).error(), ShelfFetchFailure::not_ok);
  // The redirect case ended at the 3xx itself; nothing went on to ask for /moved.
  EXPECT_EQ(server.requests("/moved"), 0u);

  // A body without a length ends with the connection; one whose length lies
  // low comes short, and only the package check can tell.
  server.put("/img/no-length", std::string(80, 'n'));
  server.trick("/img/no-length", ShelfTrick::no_length);
  EXPECT_EQ(theme_shelf_fetch(*shelf, "img/no-length", 5s, 100).value_or(""), std::string(80, 'n'));
  server.put("/img/length-low", std::string(80, 'l'));
  server.trick("/img/length-low", ShelfTrick::length_low);
  // 40 of the 80 bytes arrive and the fetch still succeeds, since it compares the body with the
  // cap alone.
  EXPECT_EQ(theme_shelf_fetch(*shelf, "img/length-low", 5s, 100).value_or(""), std::string(40, 'l'));

  // Paths that could leave the shelf's folders are refused before any request.
  const std::size_t asked = server.log().size();
  // The first and last paths fail on "..", the second on its leading slash, the third on its "?".
  for (const char* path : {"../x", "/etc/passwd", "themes/index.json?x=1", "img/../../x"}) {
    auto got = theme_shelf_fetch(*shelf, path, 1s, 100);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error(), ShelfFetchFailure::not_ok) << path;
  }
  EXPECT_EQ(server.log().size(), asked);
}

TEST(ThemeShelfFetch, OnlyHttpsAndOnlyTheCertificateOfTheShelfsOwnName) {
  TestCa ca;
  auto plain = theme_shelf_new("http://127.0.0.1:9/", ca.pem_path());
  // not_ok rather than no_connection shows that the plain http origin was refused before any
  // attempt to connect.
  EXPECT_EQ(theme_shelf_fetch(*plain, kThemeShelfIndexPath, 1s, 10).error(), ShelfFetchFailure::not_ok);

  for (auto identity : {ShelfServer::Identity::untrusted, ShelfServer::Identity::wrong_host}) {
    ShelfServer server(ca, identity);
    // The answer would fit the limit of 10, so a fetch that got past the certificate check would
    // succeed and fail the test.
    server.put("/themes/index.json", "{}");
    auto got = theme_shelf_fetch(*client_of(server, ca), kThemeShelfIndexPath, 3s, 10);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), ShelfFetchFailure::no_connection);
    // A failed certificate check counts as no_connection, so the user is told the shelf is offline
    // and the command's own error is dropped.
    EXPECT_EQ(theme_shelf_error(got.error(), {"theme_shelf_list", "own", std::nullopt}).code, "theme_shelf_offline");
    EXPECT_TRUE(server.log().empty()) << "nothing is asked of a server that failed its check";
  }
  // The same authority's certificate for the right name is trusted; the
  // system store alone does not know the authority.
  ShelfServer good(ca);
  good.put("/themes/index.json", "{}");
  EXPECT_EQ(theme_shelf_fetch(*client_of(good, ca), kThemeShelfIndexPath, 3s, 10).value_or(""), "{}");
  auto system_only = theme_shelf_new(good.origin(), std::nullopt);
  EXPECT_EQ(theme_shelf_fetch(*system_only, kThemeShelfIndexPath, 3s, 10).error(), ShelfFetchFailure::no_connection);
}

TEST(ThemeShelfFetch, ARunningTransferEndsWhenTheProcessStopsOrTheShelfIsTurnedOff) {
  TestCa ca;
  ShelfServer server(ca);
  // The pause of 20 s and the fetch limit of 60 s both lie far beyond the 5 s checked below, so an
  // early end has to come from the stop flag or the generation.
  server.set_pause(20s);
  server.put("/themes/files/quillory-theme-slow.zip", std::string(1000, 'z'));
  server.trick("/themes/files/quillory-theme-slow.zip", ShelfTrick::slow_body);
  const std::string path = theme_shelf_package_path("slow");

  // Each round needs a new shelf: stop stays set once it is set, and a raised generation never
  // returns to its old value.
  for (const bool by_stop : {true, false}) {
    auto shelf = client_of(server, ca);
    // Read before the shelf is turned off; a value read afterwards would match and the transfer
    // would run on.
    const std::uint64_t seen = shelf->generation.load();
    const auto started = std::chrono::steady_clock::now();
    auto fetch = std::async(std::launch::async, [&] { return theme_shelf_fetch(*shelf, path, 60s, 1000, seen); });
    // Gives the transfer time to get under way, so that a running one is interrupted.
    std::this_thread::sleep_for(300ms);
    if (by_stop) {
      shelf->stop = true;
    } else {
      theme_shelf_forget(*shelf);
    }
    auto got = fetch.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), ShelfFetchFailure::no_connection);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << (by_stop ? "stop" : "turned off");
  }
}

TEST(ThemeShelfFetch, ErrorsAndTheOriginTheEnvironmentCannotMove) {
  // Stands for the calling command's error. The timeout replaces it; the not_ok and too_large
  // cases must hand it back unchanged.
  const CommandError own{"theme_shelf_thumb", "That theme's picture didn't load.", std::nullopt};
  EXPECT_EQ(theme_shelf_error(ShelfFetchFailure::timed_out, own).code, "theme_shelf_timeout");
  EXPECT_EQ(theme_shelf_error(ShelfFetchFailure::not_ok, own).code, "theme_shelf_thumb");
  EXPECT_EQ(theme_shelf_error(ShelfFetchFailure::too_large, own).code, "theme_shelf_thumb");
  EXPECT_EQ(shelf_fetch_failure_text(ShelfFetchFailure::not_ok), "the site did not answer 200");

  const std::string compiled = theme_shelf_origin();
  EXPECT_TRUE(compiled.starts_with("https://"));
  ::setenv("QUILLORY_THEME_SHELF_ORIGIN", "http://127.0.0.1:1/", 1);
  // The variable is set at this point, and the origin is still the one read before.
  EXPECT_EQ(theme_shelf_origin(), compiled);
  ::unsetenv("QUILLORY_THEME_SHELF_ORIGIN");
}

// The size 3 and the digest both describe the bytes "zip", so "zip" is the download that passes
// the check for this entry.
theme_shelf::Entry entry(std::string id) { return {id, "Name", "", false, 3, sha256_hex(std::string_view("zip"))}; }

TEST(ThemeShelfState, ListPicturesAndTheGeneration) {
  auto shelf = theme_shelf_new(theme_shelf_origin(), std::nullopt);
  EXPECT_EQ(theme_shelf_entry(*shelf, "ocean").error().code, "theme_shelf_unknown");

  const std::uint64_t seen = shelf->generation.load();
  ASSERT_TRUE(theme_shelf_list_replace(*shelf, {entry("ocean"), entry("dusk")}, seen));
  EXPECT_EQ(theme_shelf_entry(*shelf, "dusk")->id, "dusk");
  // The lookup is case-sensitive: "Dusk" does not find "dusk".
  EXPECT_FALSE(theme_shelf_entry(*shelf, "Dusk"));

  // The cache keeps pictures up to its cap and no further.
  const std::string picture(kShelfPictureMaxBytes, 'p');
  // The cap of 8,388,608 bytes holds exactly 32 pictures of 262,144. The 33rd, t32, still answers
  // true because the generation matches, but it is not stored.
  for (int i = 0; i < 33; ++i) {
    ASSERT_TRUE(theme_shelf_picture_keep(*shelf, "t" + std::to_string(i), ShelfMode::light, picture, seen));
  }
  EXPECT_TRUE(theme_shelf_picture_cached(*shelf, "t31", ShelfMode::light));  // 32 × 256 KiB = 8 MiB
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "t32", ShelfMode::light));
  // The mode is part of the key, so the light picture of t0 does not answer for the dark one.
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "t0", ShelfMode::dark));

  // Turning the shelf off forgets everything, and what was fetched before is not kept.
  theme_shelf_forget(*shelf);
  EXPECT_EQ(theme_shelf_entry(*shelf, "ocean").error().code, "theme_shelf_unknown");
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "t0", ShelfMode::light));
  EXPECT_FALSE(theme_shelf_list_replace(*shelf, {entry("ocean")}, seen));
  // The cache is empty again, so the cap cannot be what refuses this one byte; the old generation
  // is.
  EXPECT_FALSE(theme_shelf_picture_keep(*shelf, "ocean", ShelfMode::dark, "x", seen));
  // The two refused calls must also have left nothing behind.
  EXPECT_FALSE(theme_shelf_entry(*shelf, "ocean"));
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "ocean", ShelfMode::dark));
}

TEST(ThemeShelfState, DownloadCheck) {
  theme_shelf::Entry upper = entry("ocean");
  // toupper is undefined for negative values, hence the cast to unsigned char. The upper-case
  // digest must still match.
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(theme_shelf_download_check(upper, "zip"));
  // "zap" has the right size and the wrong digest; "zipx" and the empty download differ in size as
  // well.
  for (std::string_view bytes : {"zap", "zipx", ""}) {
    auto refused = theme_shelf_download_check(entry("ocean"), bytes);
    ASSERT_FALSE(refused) << bytes;
    EXPECT_EQ(refused.error().code, "theme_shelf_download");
    EXPECT_EQ(refused.error().message, "That theme didn't download correctly. Try again.");
  }
  EXPECT_EQ(theme_shelf_package_path("ocean"), "themes/files/quillory-theme-ocean.zip");
  EXPECT_EQ(theme_shelf_picture_name("ocean", ShelfMode::dark), "ocean-dark-thumb.webp");
}

}  // namespace
}  // namespace quillory::desktop
