// The import commands end to end through the headless shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "desktop/commands/commands_test_support.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

struct ImportCommandsTest : ::testing::Test, CommandFixture {
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

TEST_F(ImportCommandsTest, ReadFileTextAnswersTheTextAndItsEncoding) {
  const auto a = call("read_file_text", {{"path", write("a.txt", std::string("\xFF\xFEh\0i\0", 6)).string()}});
  EXPECT_EQ(a.text, R"({"text":"hi","encoding":"utf-16le"})");
  EXPECT_EQ(call("read_file_text", {{"path", write("e.txt", "").string()}}).text, R"({"text":"","encoding":"utf-8"})");
}

TEST_F(ImportCommandsTest, ReadFileTextRefusesWhatIsNotASmallRegularFile) {
  write("big.txt", std::string(1'048'577, 'x'));
  write("fits.txt", std::string(1'048'576, 'x'));
  fs::create_symlink(dir.path() / "fits.txt", dir.path() / "link.txt");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (const std::string& p : {(dir.path() / "big.txt").string(), (dir.path() / "link.txt").string(),
                              (dir.path() / "fifo").string(), dir.path().string(), std::string("/dev/zero"),
                              std::string("/proc/self/status"), std::string("fits.txt")}) {
    EXPECT_EQ(error_code("read_file_text", {{"path", p}}), "import_file") << p;
  }
  EXPECT_EQ(ok("read_file_text", {{"path", (dir.path() / "fits.txt").string()}})["text"].get<std::string>().size(),
            1'048'576u);
  EXPECT_NE(rejection("read_file_text", {{"path", 3}}), "");
}

}  // namespace
}  // namespace quillory::desktop
