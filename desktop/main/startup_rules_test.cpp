#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/store/test_store.h"
#include "desktop/main/data_paths.h"
#include "desktop/main/wiring.h"

namespace quillory::desktop {
namespace {

TEST(DataPaths, UserFolderAndOverride) {
  EXPECT_EQ(user_data_folder("/x/data", "/home/u"), std::filesystem::path("/x/data"));
  EXPECT_EQ(user_data_folder("relative", "/home/u"), std::filesystem::path("/home/u/.local/share"));
  EXPECT_EQ(user_data_folder(nullptr, nullptr), std::nullopt);

  const auto user = std::optional<std::filesystem::path>("/home/u/.local/share");
  const auto plain = data_dir_and_db_path(user, "/tmp/elsewhere", false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->data_dir, "/home/u/.local/share/Quillory");
  EXPECT_EQ(plain->db_path, "/home/u/.local/share/Quillory/quillory.db");
  EXPECT_EQ(data_dir_and_db_path(user, "/tmp/elsewhere", true)->db_path, "/tmp/elsewhere/quillory.db");
  EXPECT_EQ(data_dir_and_db_path(user, "", true)->data_dir, "/home/u/.local/share/Quillory");
  EXPECT_FALSE(data_dir_and_db_path(std::nullopt, nullptr, true));
}

TEST(SchemeAnswers, ThemeNotFoundUntilTheApplicationStateExists) {
  TempDir dir;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  std::filesystem::create_directories(dir.path() / "themes" / "paper");
  std::ofstream(dir.path() / "themes" / "paper" / "preview.png", std::ios::binary) << png;
  std::ofstream(dir.path() / "themes" / "paper" / "theme.json") << "{}";
  const std::optional<DataPaths> paths = DataPaths{dir.path(), dir.path() / "quillory.db"};
  const platform::gtk::SchemeRequest theme{"GET", "theme://localhost/paper/preview.png", std::nullopt};

  const auto before = theme_scheme_answer(false, paths, theme);
  EXPECT_EQ(before.status, 404);
  EXPECT_EQ(before.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(before.header("Cache-Control"), "no-store");
  EXPECT_TRUE(before.body.empty());
  EXPECT_EQ(theme_scheme_answer(true, paths, theme).status, 200);
}

}  // namespace
}  // namespace quillory::desktop
