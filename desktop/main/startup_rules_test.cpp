/*
 * Checks how the data folder is picked from environment values and an override, and how the
 * process ends when its start throws. The first test passes literal paths to the path functions;
 * the second goes through the real run in a child process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/test_store.h"
#include "desktop/data_paths/data_paths.h"
#include "desktop/main/run.h"
#include "desktop/main/wiring.h"

namespace quillory::desktop {
namespace {

TEST(DataPaths, UserFolderAndOverride) {
  EXPECT_EQ(user_data_folder("/x/data", "/home/u"), std::filesystem::path("/x/data"));
  EXPECT_EQ(user_data_folder("relative", "/home/u"), std::filesystem::path("/home/u/.local/share"));
  EXPECT_EQ(user_data_folder(nullptr, nullptr), std::nullopt);

  const auto user = std::optional<std::filesystem::path>("/home/u/.local/share");
  // The last argument decides whether the override counts: false ignores /tmp/elsewhere, and true
  // with an empty override still falls back to the user folder.
  const auto plain = data_dir_and_db_path(user, "/tmp/elsewhere", false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->data_dir, "/home/u/.local/share/Quillory");
  EXPECT_EQ(plain->db_path, "/home/u/.local/share/Quillory/quillory.db");
  EXPECT_EQ(data_dir_and_db_path(user, "/tmp/elsewhere", true)->db_path, "/tmp/elsewhere/quillory.db");
  EXPECT_EQ(data_dir_and_db_path(user, "", true)->data_dir, "/home/u/.local/share/Quillory");
  EXPECT_FALSE(data_dir_and_db_path(std::nullopt, nullptr, true));
}

// An error thrown out of the start (here, while the shell is being
// assembled) ends the program with status 101 and one line saying why.
TEST(StartDeathTest, AnErrorOutOfTheStartEndsWithStatus101) {
  // The child runs the test binary afresh instead of continuing from a fork, which matters because
  // run starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir state;
  const auto start = [&state] {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    char name[] = "quillory";
    char* argv[] = {name, nullptr};
    // The hook is called after logging has started, hence the temporary state folder, and before
    // the shell is constructed.
    return run(1, argv, [](platform::gtk::ShellConfig&) { throw std::runtime_error("no room for the shell"); });
  };
  EXPECT_EXIT((void)start(), testing::ExitedWithCode(101), "the program stopped: no room for the shell");
}

}  // namespace
}  // namespace quillory::desktop
