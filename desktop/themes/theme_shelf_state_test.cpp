#include "desktop/themes/theme_shelf_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/crypto/sha256.h"
#include "desktop/drives/testing/loopback_server.h"
#include "desktop/drives/testing/untrusted_tls_server.h"
#include "desktop/themes/theme_shelf_test_support.h"

namespace quillory::desktop {

namespace {

using testing::FakeAnswer;
using testing::FakeRequest;
using testing::LoopbackServer;
using namespace std::chrono_literals;

TEST(ThemeShelfFetch, LimitsAndFailureKinds) {
  LoopbackServer server([](const FakeRequest&) { return FakeAnswer::bytes(200, std::string(100, 'x')); });
  auto shelf = ThemeShelfTestAccess::loopback(server.base() + "/");
  shelf->connect_time_limit = 2s;

  auto whole = theme_shelf_fetch(*shelf, kThemeShelfIndexPath, 5s, 100);  // exactly the limit passes
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 100u);
  const auto sent = server.log().back();
  EXPECT_EQ(sent.path, "/themes/index.json");
  EXPECT_EQ(sent.header("user-agent"), "Quillory/0.1.0 themes");
  EXPECT_EQ(sent.header("accept-encoding"), "identity");

  struct Case {
    const char* name;
    FakeAnswer answer;
    std::uint64_t limit;
    ShelfFetchFailure want;
  };
  FakeAnswer slow = FakeAnswer::bytes(200, "late");
  slow.stall = 3s;
  FakeAnswer cut = FakeAnswer::bytes(200, std::string(50, 'y'));
  cut.damage = FakeAnswer::Damage::truncated;
  const Case cases[] = {
      {"over by one", FakeAnswer::bytes(200, std::string(101, 'x')), 100, ShelfFetchFailure::too_large},
      {"redirect not followed", FakeAnswer::status_only(302).with("Location", "/elsewhere"), 100,
       ShelfFetchFailure::not_ok},
      {"204", FakeAnswer::status_only(204), 100, ShelfFetchFailure::not_ok},
      {"404", FakeAnswer::status_only(404), 100, ShelfFetchFailure::not_ok},
      {"slow", slow, 100, ShelfFetchFailure::timed_out},
      {"closed mid-body", cut, 1000, ShelfFetchFailure::no_connection},
  };
  for (const Case& c : cases) {
    server.script("GET /themes/index.json", c.answer);
    auto got = theme_shelf_fetch(*shelf, kThemeShelfIndexPath, 1s, c.limit);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.want) << c.name;
  }
  EXPECT_EQ(server.count("/elsewhere"), 0u);

  // Paths that could leave the shelf's folders are refused before any request.
  server.clear_log();
  for (const char* path : {"../x", "/etc/passwd", "themes/index.json?x=1", "img/../../x"}) {
    auto got = theme_shelf_fetch(*shelf, path, 1s, 100);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error(), ShelfFetchFailure::not_ok) << path;
  }
  EXPECT_TRUE(server.log().empty());
}

TEST(ThemeShelfFetch, OnlyHttpsOutsideTestsAndCertificatesAreVerified) {
  LoopbackServer server([](const FakeRequest&) { return FakeAnswer::bytes(200, "x"); });
  auto plain = theme_shelf_new(server.base());  // http without the test allowance
  EXPECT_FALSE(theme_shelf_fetch(*plain, kThemeShelfIndexPath, 1s, 10));
  EXPECT_TRUE(server.log().empty());

  testing::UntrustedTlsServer untrusted;
  auto shelf = theme_shelf_new(untrusted.base());
  shelf->connect_time_limit = 2s;
  auto got = theme_shelf_fetch(*shelf, kThemeShelfIndexPath, 3s, 10);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), ShelfFetchFailure::no_connection);
  EXPECT_EQ(theme_shelf_error(got.error(), {"theme_shelf_list", "own", std::nullopt}).code, "theme_shelf_offline");
}

TEST(ThemeShelfFetch, ErrorsAndTheOriginTheEnvironmentCannotMove) {
  const CommandError own{"theme_shelf_thumb", "That theme's picture didn't load.", std::nullopt};
  EXPECT_EQ(theme_shelf_error(ShelfFetchFailure::timed_out, own).code, "theme_shelf_timeout");
  EXPECT_EQ(theme_shelf_error(ShelfFetchFailure::not_ok, own).code, "theme_shelf_thumb");
  EXPECT_EQ(theme_shelf_error(ShelfFetchFailure::too_large, own).code, "theme_shelf_thumb");
  EXPECT_EQ(shelf_fetch_failure_text(ShelfFetchFailure::not_ok), "the site did not answer 200");

  const std::string compiled = theme_shelf_origin();
  EXPECT_TRUE(compiled.starts_with("https://"));
  ::setenv("QUILLORY_THEME_SHELF_ORIGIN", "http://127.0.0.1:1/", 1);
  EXPECT_EQ(theme_shelf_origin(), compiled);
  ::unsetenv("QUILLORY_THEME_SHELF_ORIGIN");
}

theme_shelf::Entry entry(std::string id) { return {id, "Name", "", false, 3, sha256_hex(std::string_view("zip"))}; }

TEST(ThemeShelfState, ListPicturesAndTheGeneration) {
  auto shelf = theme_shelf_new(theme_shelf_origin());
  EXPECT_EQ(theme_shelf_entry(*shelf, "ocean").error().code, "theme_shelf_unknown");

  const std::uint64_t seen = shelf->generation.load();
  ASSERT_TRUE(theme_shelf_list_replace(*shelf, {entry("ocean"), entry("dusk")}, seen));
  EXPECT_EQ(theme_shelf_entry(*shelf, "dusk")->id, "dusk");
  EXPECT_FALSE(theme_shelf_entry(*shelf, "Dusk"));

  // The cache keeps pictures up to its cap and no further.
  const std::string picture(kShelfPictureMaxBytes, 'p');
  for (int i = 0; i < 33; ++i) {
    ASSERT_TRUE(theme_shelf_picture_keep(*shelf, "t" + std::to_string(i), ShelfMode::light, picture, seen));
  }
  EXPECT_TRUE(theme_shelf_picture_cached(*shelf, "t31", ShelfMode::light));  // 32 × 256 KiB = 8 MiB
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "t32", ShelfMode::light));
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "t0", ShelfMode::dark));

  // Turning the shelf off forgets everything, and what was fetched before is not kept.
  theme_shelf_forget(*shelf);
  EXPECT_EQ(theme_shelf_entry(*shelf, "ocean").error().code, "theme_shelf_unknown");
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "t0", ShelfMode::light));
  EXPECT_FALSE(theme_shelf_list_replace(*shelf, {entry("ocean")}, seen));
  EXPECT_FALSE(theme_shelf_picture_keep(*shelf, "ocean", ShelfMode::dark, "x", seen));
  EXPECT_FALSE(theme_shelf_entry(*shelf, "ocean"));
  EXPECT_FALSE(theme_shelf_picture_cached(*shelf, "ocean", ShelfMode::dark));
}

TEST(ThemeShelfState, DownloadCheck) {
  theme_shelf::Entry upper = entry("ocean");
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(theme_shelf_download_check(upper, "zip"));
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
