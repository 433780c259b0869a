#include <gtest/gtest.h>

#include <chrono>

#include "desktop/launch/launch.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {
namespace {

TEST(OpenFilesQueue, KeepsEachPathOnceAcrossLaunchesUntilTaken) {
  OpenFilesQueue queue;
  EXPECT_EQ(queue.add({"/n/a.txt", "/n/b.txt", "/n/a.txt"}), 2u);
  EXPECT_EQ(queue.add({"/n/b.txt", "/n/c.txt"}), 1u);
  EXPECT_TRUE(queue.take("pop").empty()) << "only the main window takes the paths";
  EXPECT_EQ(queue.take(kMainWindowLabel), (std::vector<std::string>{"/n/a.txt", "/n/b.txt", "/n/c.txt"}));
  EXPECT_EQ(queue.add({"/n/a.txt"}), 1u) << "a path taken by the page may wait again";
}

// Tens of thousands of files (a shell pattern over a large folder, launches
// in a row) are queued at a cost that grows with their number: the old
// duplicate test compared each new path with every queued one, over a minute
// for this many. The bound is far above the linear cost, so it never fails at
// random.
TEST(OpenFilesQueue, ManyPathsCostLinearTime) {
  OpenFilesQueue queue;
  const auto start = std::chrono::steady_clock::now();
  std::size_t added = 0;
  for (int launch = 0; launch < 100; ++launch) {
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
      files.push_back("/home/user/notes/folder/note-" + std::to_string(launch * 1000 + i) + ".txt");
    }
    added += queue.add(files);
  }
  EXPECT_EQ(added, 100000u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(queue.take(kMainWindowLabel).size(), 100000u);
}

}  // namespace
}  // namespace quillory::desktop
