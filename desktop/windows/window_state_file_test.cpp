/*
 * Runs saves and loads of window places against real files in a temporary folder. One test takes
 * several labels through the same file; the other gives the reader unusable contents, then shows
 * that a save recovers from them.
 */
#include "desktop/windows/window_state_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/store/test_store.h"

namespace quillory::desktop {
namespace {

// The unnamed stream is destroyed at the end of the statement, so the text is on file before the
// caller reads it.
void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(WindowStateFile, RoundTripKeepsOtherLabelsAndNeverWritesPop) {
  TempDir dir;
  // Nothing here makes "app", so the first write has to create it.
  const auto file = dir.path() / "app" / ".window-state.json";
  const platform::WindowPlace main{-30, 40, 1180, 760, true, false};
  ASSERT_TRUE(window_state_write(file, "main", main));
  ASSERT_TRUE(window_state_write(file, "other", {1, 2, 3, 4, false, true}));
  ASSERT_TRUE(window_state_write(file, "pop", {1, 2, 3, 4, false, false}));
  EXPECT_EQ(window_state_read(file, "main"), main);
  EXPECT_EQ(window_state_read(file, "other"), (platform::WindowPlace{1, 2, 3, 4, false, true}));
  EXPECT_EQ(window_state_read(file, "pop"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST(WindowStateFile, BadContentCountsAsNoSavedState) {
  TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  // 4294967296 is one above the largest uint32_t, so it is out of range for x and width alike. The
  // -3 would suit x but not the unsigned width.
  const char* bad[] = {
      "",
      "{not json",
      "[]",
      R"({"main":"x"})",
      R"({"main":{"x":"1","y":2,"width":3,"height":4,"maximized":false,"fullscreen":false}})",
      R"({"main":{"x":4294967296,"y":2,"width":3,"height":4,"maximized":false,"fullscreen":false}})",
      R"({"main":{"x":1,"y":2,"width":4294967296,"height":4,"maximized":false,"fullscreen":false}})",
      R"({"main":{"x":1,"y":2,"width":-3,"height":4,"maximized":false,"fullscreen":false}})",
      R"({"main":{"x":1.5,"y":2,"width":3,"height":4,"maximized":false,"fullscreen":false}})",
      R"({"main":{"x":1,"y":2,"width":3,"height":4,"maximized":0,"fullscreen":false}})",
  };
  for (const char* text : bad) {
    write_text(file, text);
    EXPECT_EQ(window_state_read(file, "main"), std::nullopt) << text;
  }
  // The 71680 leading spaces pass the 65536-byte limit. The JSON after them is valid, so only the
  // size can cause the refusal.
  write_text(file, std::string(70 * 1024, ' ') + R"({"main":{"x":1,"y":2,"width":3,"height":4,"maximized":false,"fullscreen":false}})");
  EXPECT_EQ(window_state_read(file, "main"), std::nullopt) << "a huge file";
  EXPECT_EQ(window_state_read(dir.path() / "missing.json", "main"), std::nullopt);
  // A damaged file is replaced by a good one on the next save.
  write_text(file, "{not json");
  ASSERT_TRUE(window_state_write(file, "main", {5, 6, 7, 8, false, false}));
  EXPECT_EQ(window_state_read(file, "main"), (platform::WindowPlace{5, 6, 7, 8, false, false}));
}

}  // namespace
}  // namespace quillory::desktop
