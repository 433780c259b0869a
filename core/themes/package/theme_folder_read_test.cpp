/*
 * Exercises the package folder reader against real files in a temporary folder. The fixture lays
 * down a valid manifest and sheet before each test, and the tests then add, replace or remove
 * entries and compare the refusal sentence. Sentences are matched in full, so rewording one in the
 * reader means changing it here. Some expectations also rest on the reader's order of work:
 * manifest first, then the sheet, then the listing.
 */
#include "core/themes/package/theme_folder_read.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/themes/package/theme_fixtures_test_support.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

class ThemeFolderRead : public ::testing::Test {
 public:
  void SetUp() override {
    // Process id and test name keep test processes running side by side out of each other's
    // folder. What an earlier run left under the same name is removed first.
    dir_ = fs::temp_directory_path() / ("quillory-theme-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write("theme.json", theme_manifest_write_json(theme_fixtures::manifest()));
    write("theme.css", "[data-theme=\"ink\"] .card{color:red}");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Missing parent folders are created, and an existing file is replaced, which lets a test
  // overwrite the manifest or sheet from SetUp.
  void write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // An empty string stands for success, so tests can compare one value for both outcomes.
  std::string read_message() {
    auto r = theme_folder_read(dir_);
    return r ? std::string() : r.error().detail();
  }

  fs::path dir_;
};

TEST_F(ThemeFolderRead, ReadsAWholePackage) {
  // The contents are not real pictures or fonts: reading a folder checks names, kinds and sizes
  // but does not decode assets.
  write("preview.png", "p");
  write("images/a.png", "aa");
  write("fonts/b.woff2", "bbb");
  auto package = theme_folder_read(dir_);
  ASSERT_TRUE(package.has_value()) << package.error().detail();
  EXPECT_EQ(package->manifest.id, "ink");
  EXPECT_EQ(package->assets.size(), 3u);
  EXPECT_EQ(package->assets.at("fonts/b.woff2"), "bbb");
  // The map sorts by key, so "fonts/" comes before "images/" and "preview.png" whatever the
  // listing order was.
  EXPECT_EQ(package->assets.begin()->first, "fonts/b.woff2");
}

TEST_F(ThemeFolderRead, KindsNamesAndLimits) {
  struct Case {
    // A plain function pointer is enough because the lambdas capture nothing. They reach the
    // folder through the fixture passed in.
    void (*setup)(ThemeFolderRead&);
    std::string_view message;
  };
  // The sizes sit on the limits: 262145 is 256 KiB plus one and 65537 is 64 KiB plus one, so both
  // are too large. A manifest of 65536 spaces is just within its limit, so it is read and then
  // fails in the parser.
  const Case cases[] = {
      {[](ThemeFolderRead& t) { t.write("Theme.json", "x"); }, "The package contains an unexpected file or folder."},
      {[](ThemeFolderRead& t) { t.write("images/Logo.png", "x"); }, "Invalid asset path or more than 128 assets."},
      {[](ThemeFolderRead& t) { t.write("images/a/b.png", "x"); }, "Invalid asset path or more than 128 assets."},
      {[](ThemeFolderRead& t) { fs::create_directories(t.dir_ / "images" / "a.png"); },
       "Theme packages must contain regular files and folders."},
      {[](ThemeFolderRead& t) { fs::create_directories(t.dir_ / "preview.png"); },
       "Theme packages must contain regular files and folders."},
      {[](ThemeFolderRead& t) { t.write("images", "x"); }, "Theme packages must contain regular files and folders."},
      {[](ThemeFolderRead& t) {
         fs::remove(t.dir_ / "theme.css");
         t.write("elsewhere.txt", "x");
         // elsewhere.txt would be refused as an unexpected entry, but the sheet is read before the
         // folder is listed, so the link is reported first.
         fs::create_symlink(t.dir_ / "elsewhere.txt", t.dir_ / "theme.css");
       },
       "Theme packages cannot contain reparse points."},
      {[](ThemeFolderRead& t) {
         fs::remove(t.dir_ / "theme.css");
         // Nothing ever writes to this FIFO, so a reader that opened it in blocking mode would
         // hang the test.
         ASSERT_EQ(::mkfifo((t.dir_ / "theme.css").c_str(), 0600), 0);
       },
       "Theme packages must contain regular files and folders."},
      {[](ThemeFolderRead& t) { fs::remove(t.dir_ / "theme.css"); }, "A package file could not be read."},
      {[](ThemeFolderRead& t) { t.write("theme.css", "\xff"); }, "theme.css is not UTF-8 text."},
      {[](ThemeFolderRead& t) { t.write("theme.css", std::string(262145, ' ')); }, "A package file exceeds its size limit."},
      {[](ThemeFolderRead& t) { t.write("theme.json", std::string(65537, ' ')); }, "A package file exceeds its size limit."},
      {[](ThemeFolderRead& t) { t.write("theme.json", std::string(65536, ' ')); }, "theme.json does not match the theme schema."},
      {[](ThemeFolderRead& t) { t.write("images/a\xff.png", "x"); }, "Invalid asset filename."},
      {[](ThemeFolderRead& t) { t.write("x\xff", "x"); }, "Invalid package filename."},
  };
  for (const Case& c : cases) {
    // Each case needs an untouched folder, so the fixture is rebuilt by hand inside the loop.
    TearDown();
    SetUp();
    c.setup(*this);
    EXPECT_EQ(read_message(), c.message);
  }
}

TEST_F(ThemeFolderRead, AssetCountAndExpandedSize) {
  for (int i = 0; i < 128; ++i) write("images/p" + std::to_string(i) + ".png", "x");
  EXPECT_EQ(read_message(), "");
  // This is the 129th picture. The count decides, so the outcome does not depend on which file is
  // listed last.
  write("images/p128.png", "x");
  EXPECT_EQ(read_message(), "Invalid asset path or more than 128 assets.");

  TearDown();
  SetUp();
  const std::size_t base = fs::file_size(dir_ / "theme.json") + fs::file_size(dir_ / "theme.css");
  // Four pictures of 8 MiB minus what the manifest and sheet take: exactly 32 MiB.
  for (int i = 0; i < 3; ++i) write("images/p" + std::to_string(i) + ".png", std::string(8388608, 'x'));
  write("images/p3.png", std::string(8388608 - base, 'x'));
  EXPECT_EQ(read_message(), "");
  // One byte over the budget. The picture is still below its own 8 MiB limit, since base is far
  // more than one byte, so only the shared budget can refuse it.
  write("images/p3.png", std::string(8388608 - base + 1, 'x'));
  EXPECT_EQ(read_message(), "A package file exceeds its size limit.");
}

TEST_F(ThemeFolderRead, SingleFileReadsStopAtTheLimit) {
  write("a.bin", std::string(10, 'x'));
  // The limit is inclusive: 10 bytes pass a limit of 10 and fail a limit of 9.
  EXPECT_EQ(theme_package_file_read(dir_ / "a.bin", 10)->size(), 10u);
  EXPECT_EQ(theme_package_file_read(dir_ / "a.bin", 9).error().detail(), "A package file exceeds its size limit.");
  EXPECT_TRUE(theme_path_kind_check(dir_, ThemePathWant::folder).has_value());
  EXPECT_EQ(theme_path_kind_check(dir_, ThemePathWant::file).error().detail(),
            "Theme packages must contain regular files and folders.");
}

}  // namespace
}  // namespace quillory
