/*
 * Runs theme_scheme_answer against real theme folders on disk and compares status, body and the
 * whole header list. The Themed fixture installs the themes and passes its own app and kOrigins,
 * get builds a GET request, and expect_not_found holds the single shape that a refusal must have,
 * whatever its cause.
 */
#include "desktop/app/theme_scheme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "desktop/app/app_test_support.h"
#include "desktop/app/theme_accessors.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;
using platform::SchemeAnswer;
using platform::SchemeRequest;

// The echo test sends near misses of these two: one with a slash added, one with port 4101 in
// place of 4100.
constexpr std::string_view kOrigins[] = {"quillory://localhost", "http://127.0.0.1:4100"};

SchemeRequest get(std::string uri, std::optional<std::string> origin = std::nullopt) {
  return {"GET", std::move(uri), std::move(origin)};
}

void expect_not_found(const SchemeAnswer& a, const std::string& why) {
  EXPECT_EQ(a.status, 404) << why;
  EXPECT_TRUE(a.body.empty()) << why;
  // Compared as an ordered list, so an extra header, such as a Content-Type on a refusal, fails
  // the test as well.
  const std::vector<std::pair<std::string, std::string>> want = {{"Cache-Control", "no-store"},
                                                                 {"X-Content-Type-Options", "nosniff"}};
  EXPECT_EQ(a.headers, want) << why;
}

// A store with the installed theme "night" (images/bg.png, preview.png) and
// "moved", whose theme.json names night.
struct Themed : AppFixture {
  fs::path themes;
  Themed() {
    themes = state_themes_dir(*app).value();
    EXPECT_TRUE(core_theme_install(themes, theme_ops_fixtures::package("night"), ThemeCollisionPolicy::reject));
    theme_ops_fixtures::write_file(themes / "night" / "preview.png", theme_fixtures::png(3, 3));
    EXPECT_TRUE(core_theme_install(themes, theme_ops_fixtures::package("moved"), ThemeCollisionPolicy::reject));
    // Done after the install, so the folder "moved" keeps its assets while its manifest says
    // "night". The failure test expects its images/bg.png to be refused.
    theme_ops_fixtures::write_file(themes / "moved" / "theme.json",
                                   theme_manifest_write_json(theme_ops_fixtures::package("night").manifest));
    // Puts a real picture where the built-in's preview would be looked up, so the 404 expected for
    // "basic" can't be put down to a missing file.
    theme_ops_fixtures::write_file(themes / "basic" / "preview.png", theme_fixtures::png(1, 1));
  }
  SchemeAnswer answer(const SchemeRequest& r) { return theme_scheme_answer(app.get(), r, kOrigins); }
};

TEST(ThemeScheme, AnswersAnInstalledAssetWithExactlyItsHeaders) {
  Themed f;
  const SchemeAnswer a = f.answer(get("theme://localhost/night/images/bg.png"));
  ASSERT_EQ(a.status, 200);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Content-Type", "image/png"}, {"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}};
  EXPECT_EQ(a.headers, want);
  // The expected bytes come from the installed file itself, so the check holds whatever picture
  // the fixture package carries.
  const std::string file = theme_ops_fixtures::read_file(f.themes / "night" / "images" / "bg.png");
  EXPECT_EQ(std::string(a.body.begin(), a.body.end()), file);
  EXPECT_EQ(f.answer(get("theme://localhost/night/preview.png")).status, 200);
}

TEST(ThemeScheme, EchoesOnlyThePageOrigins) {
  Themed f;
  for (std::string_view origin : kOrigins) {
    const SchemeAnswer a = f.answer(get("theme://localhost/night/preview.png", std::string(origin)));
    EXPECT_EQ(a.header("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(a.header("Vary"), "Origin");
  }
  // The strings "null" and "" are sent as present origins, unlike the absent one that get sends by
  // default; neither equals a page origin.
  for (const char* other : {"https://example.com", "quillory://localhost/", "http://127.0.0.1:4101", "null", ""}) {
    const SchemeAnswer a = f.answer(get("theme://localhost/night/preview.png", std::string(other)));
    EXPECT_EQ(a.status, 200) << other;
    // Three is the count of a plain 200: Content-Type, X-Content-Type-Options and Cache-Control. A
    // fourth would mean that Access-Control-Allow-Origin or Vary slipped in.
    EXPECT_EQ(a.headers.size(), 3u) << other;
  }
}

TEST(ThemeScheme, EveryFailureIsTheSameEmptyNotFound) {
  Themed f;
  const fs::path night = f.themes / "night";
  // The link's target is a servable image of the same theme, so the refusal is for being a link
  // and not for where it leads.
  fs::create_symlink(night / "images" / "bg.png", night / "images" / "link.png");
  // Nobody writes to this pipe, so a reader that opened it in blocking mode would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((night / "images" / "pipe.png").c_str(), 0600), 0);
  // Since night/preview.png and night/images/bg.png exist, the entries that change only the
  // scheme, the authority or the query of those addresses are refused for that change alone.
  const char* uris[] = {
      "theme://localhost/night/images/bg.png?v=1",
      "theme://localhost/night/images/bg.png#top",
      "theme://localhost/night/images%2Fbg.png",
      "theme://localhost/night/images/../preview.png",
      "theme://localhost/night/images/BG.png",
      "theme://localhost/Night/images/bg.png",
      "theme://localhost/night/theme.css",
      "theme://localhost/night/theme.json",
      "theme://localhost/night",
      "theme://localhost/night/",
      "theme://localhost//night/preview.png",
      "theme://localhost:80/night/preview.png",
      "theme://user@localhost/night/preview.png",
      "theme://127.0.0.1/night/preview.png",
      "Theme://localhost/night/preview.png",
      "attachment://localhost/night/preview.png",
      "theme://localhost/basic/preview.png",
      "theme://localhost/moved/images/bg.png",
      "theme://localhost/night/images/link.png",
      "theme://localhost/night/images/pipe.png",
      "theme://localhost/night/images/none.png",
  };
  for (const char* uri : uris) expect_not_found(f.answer(get(uri)), uri);
  expect_not_found(f.answer({"HEAD", "theme://localhost/night/preview.png", std::nullopt}), "HEAD");
  // The method is matched with its case, so lower-case "get" is refused like any other method.
  expect_not_found(f.answer({"get", "theme://localhost/night/preview.png", std::nullopt}), "get");
  // Calls the function directly because the fixture's answer method always passes its own app.
  expect_not_found(theme_scheme_answer(nullptr, get("theme://localhost/night/preview.png"), kOrigins), "no state");
}

TEST(ThemeScheme, WithNoOpenStoreNothingIsServed) {
  AppFixture f(std::optional<std::filesystem::path>{});
  // A folder where a data folder would be changes nothing: only the open
  // store's themes folder is read.
  theme_ops_fixtures::write_file(f.dir.path() / "Quillory" / "themes" / "night" / "preview.png",
                                 theme_fixtures::png(1, 1));
  // The app itself is present here, so this 404 comes from the failed themes folder lookup and not
  // from the null check.
  expect_not_found(theme_scheme_answer(f.app.get(), get("theme://localhost/night/preview.png"), kOrigins), "no store");
}

}  // namespace
}  // namespace quillory::desktop
