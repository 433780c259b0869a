#include "desktop/logging/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/store/test_store.h"

namespace quillory::desktop {
namespace {

TEST(Log, LinesCarryUtcDateTimeTargetAndLevelAndOnlyWarningsAndErrorsAreWritten) {
  LogCapture capture;
  log_warn(kLogEvents, "could not emit x: refused");
  log_error(kLogCommands, "a command panicked");
  log_info(kLogState, "added the catalog themes the rows wear: a");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  const std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[([^\]]+)\]\[(WARN|ERROR)\] (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, line)) << lines[0];
  EXPECT_EQ(m[1], "quillory_desktop_lib::events");
  EXPECT_EQ(m[2], "WARN");
  ASSERT_TRUE(std::regex_match(lines[1], m, line)) << lines[1];
  EXPECT_EQ(m[2], "ERROR");
  EXPECT_EQ(capture.count("a command panicked"), 1u);
}

TEST(Log, WritesToTheFileItIsGiven) {
  TempDir dir;
  const auto file = dir.path() / "logs" / "Quillory.log";
  ASSERT_TRUE(log_init(file));
  log_warn(kLogState, "the store did not close cleanly: gone");
  ASSERT_TRUE(log_init(std::nullopt));  // closes the file sink
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("[quillory_desktop_lib::state][WARN] the store did not close cleanly: gone\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace quillory::desktop
