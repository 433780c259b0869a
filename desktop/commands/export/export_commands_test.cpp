// export_stack_text end to end through the headless shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/commands/commands_test_support.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

struct ExportCommandsTest : ::testing::Test, CommandFixture {};

TEST_F(ExportCommandsTest, ExportsTheStackWhereTheUserChose) {
  const std::string stack = first_stack();
  ok("note_create", {{"stackId", stack}, {"new", new_note("<p>exported note</p>")}});
  // This call must come before any dialog is scripted, since an unscripted dialog counts as
  // cancelled.
  EXPECT_EQ(ok("export_stack_text", {{"stackId", stack}}), nullptr);  // cancelled
  const auto request = dialogs->requests().back();
  EXPECT_EQ(request.title, "Export stack as text");
  EXPECT_EQ(request.suggested_name, "Quillory.txt");

  // The upper-case extension shows that the .txt check ignores case.
  dialogs->script((dir.path() / "Out.TXT").string());
  EXPECT_EQ(call("export_stack_text", {{"stackId", stack}}).text, R"({"exported":1,"omittedVault":0})");
  std::ifstream in(dir.path() / "Out.TXT");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "exported note");
  // The companion's name is the whole file name with a suffix added, so the chosen extension stays
  // in it.
  EXPECT_TRUE(fs::exists(dir.path() / "Out.TXT.quillory.json"));
  const auto before = changes();

  // The first two fail on the extension and the third is not absolute. "/proc/x.txt" is absolute
  // and ends in .txt, so only a check on where it points can refuse it.
  for (const std::string& bad : {(dir.path() / "notes.md").string(), (dir.path() / "noext").string(),
                                 std::string("relative.txt"), std::string("/proc/x.txt"),
                                 std::string("https://example.com/a.txt")}) {
    dialogs->script(bad);
    EXPECT_EQ(error_code("export_stack_text", {{"stackId", stack}}), "export_path") << bad;
  }
  // This destination passes the path checks, so the refusal comes from the export itself and reads
  // export_failed, not export_path. No file may be left behind.
  dialogs->script((dir.path() / "Quillory" / "inside.txt").string());
  const auto inside = call("export_stack_text", {{"stackId", stack}});
  EXPECT_EQ(nlohmann::json::parse(inside.text)["code"], "export_failed");
  EXPECT_FALSE(fs::exists(dir.path() / "Quillory" / "inside.txt"));
  EXPECT_EQ(changes(), before);  // an export announces nothing
}

}  // namespace
}  // namespace quillory::desktop
