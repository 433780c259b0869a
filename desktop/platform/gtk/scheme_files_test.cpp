/*
 * Runs theme_answer against a real folder tree that each test builds afresh and removes
 * afterwards. The tree holds one small installed theme, "paper", whose files carry just enough
 * leading bytes to pass for their kind. One test walks served and refused paths, the other
 * compares the headers given to two origins.
 */
#include "desktop/platform/gtk/scheme_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillory::platform::gtk {
namespace {

namespace fs = std::filesystem;

// Only the signature is checked by the code under test, so plain text may follow it.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-picture";
const std::string kWoff2 = "wOF2-font-bytes";

class SchemeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that overlap out of each other's folders.
    dir_ = fs::temp_directory_path() / ("scheme-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "themes" / "paper" / "images");
    fs::create_directories(dir_ / "themes" / "paper" / "fonts");
    write(dir_ / "themes" / "paper" / "images" / "grain.png", kPng);
    write(dir_ / "themes" / "paper" / "fonts" / "hand.woff2", kWoff2);
    write(dir_ / "themes" / "paper" / "preview.png", kPng);
    // This file exists so that the refusal of "paper/theme.json" comes from its path form and not
    // from a missing file.
    write(dir_ / "themes" / "paper" / "theme.json", "{}");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static SchemeRequest get(std::string uri, std::optional<std::string> origin = std::nullopt) {
    return {"GET", std::move(uri), std::move(origin)};
  }

  fs::path dir_;
};

// The exact header count matters: a third header, such as a content type, would make one refusal
// look different from another.
void expect_not_found(const SchemeAnswer& a, const std::string& why) {
  EXPECT_EQ(a.status, 404) << why;
  EXPECT_TRUE(a.body.empty()) << why;
  EXPECT_EQ(a.header("Cache-Control"), "no-store") << why;
  EXPECT_EQ(a.header("X-Content-Type-Options"), "nosniff") << why;
  EXPECT_EQ(a.headers.size(), 2u) << why;
}

TEST_F(SchemeFilesTest, ThemeServesOnlyItsPathForms) {
  const fs::path themes = dir_ / "themes";
  const struct {
    const char* path;
    const char* type;
  } served[] = {
      {"paper/images/grain.png", "image/png"},
      {"paper/fonts/hand.woff2", "font/woff2"},
      {"paper/preview.png", "image/png"},
  };
  for (const auto& c : served) {
    const SchemeAnswer a = theme_answer(themes, get(std::string("theme://localhost/") + c.path));
    EXPECT_EQ(a.status, 200) << c.path;
    EXPECT_EQ(a.header("Content-Type"), c.type) << c.path;
    EXPECT_FALSE(a.header("Access-Control-Allow-Origin")) << c.path;
  }

  // The built-in id gets a genuine picture on disk, so only the check of the id can refuse it.
  fs::create_directories(themes / "basic");
  write(themes / "basic" / "preview.png", kPng);
  write(themes / "paper" / "images" / "fake.png", "not a png");
  // The link leads to a complete theme with a valid preview, so "alias/preview.png" would be
  // served if the first folder step followed links.
  fs::create_symlink(themes / "paper", themes / "alias");
  // Several rows differ from a served path in one point only: an escaped slash, a capital letter,
  // a query or one more folder.
  const char* refused[] = {
      "paper/theme.json",         "paper/theme.css",        "paper/images%2Fgrain.png", "paper/images/Grain.png",
      "paper/images/grain.gif",   "paper/images/../x.png",  "paper",                    "Paper/preview.png",
      "basic/preview.png",        "paper/images/fake.png",  "alias/preview.png",        "paper/preview.png?x=1",
      "paper/images/sub/grain.png",
  };
  for (const char* p : refused) expect_not_found(theme_answer(themes, get(std::string("theme://localhost/") + p)), p);
}

TEST_F(SchemeFilesTest, ThemeEchoesOnlyThePageOrigin) {
  const fs::path themes = dir_ / "themes";
  const SchemeAnswer own = theme_answer(themes, get("theme://localhost/paper/preview.png", "quillory://localhost"));
  EXPECT_EQ(own.header("Access-Control-Allow-Origin"), "quillory://localhost");
  EXPECT_EQ(own.header("Vary"), "Origin");
  const SchemeAnswer other = theme_answer(themes, get("theme://localhost/paper/preview.png", "https://example.com"));
  // A foreign origin is not refused; the answer merely lacks the two headers, which leaves the
  // decision to the browser.
  EXPECT_EQ(other.status, 200);
  EXPECT_FALSE(other.header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(other.header("Vary"));
}

}  // namespace
}  // namespace quillory::platform::gtk
