/*
 * Runs the import path checks against real files in a temporary folder, since their answers depend
 * on what the file system reports. The first test feeds accepted, gone and refused paths to the
 * two list checks, then compares the locations one of them returns. The second sets a file's
 * modification time through set_mtime and sees whether held_import_file_recheck keeps or drops the
 * chunk answers. Its steps share one file, so the order in which its time is changed matters.
 */
#include "desktop/commands/import/import_path_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "core/store/test_store.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Sets the file's modification time to `at` plus `extra_ns`.
void set_mtime(const fs::path& p, Timestamp at, long extra_ns) {
  const auto ns = at.time_since_epoch() + nanoseconds{extra_ns};
  // Floor, not truncation, keeps the remainder between 0 and 999,999,999 ns, as utimensat
  // requires, even for a time before 1970. For 1,760,000,000,123 ms plus 400,000 ns it gives
  // 1,760,000,000 s and 123,400,000 ns.
  const auto s = std::chrono::floor<std::chrono::seconds>(ns);
  const timespec times[2] = {{0, UTIME_OMIT}, {s.count(), static_cast<long>(nanoseconds(ns - s).count())}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(ImportPathChecks, TheFirstRefusedPathEndsTheStepWithImportFile) {
  TempDir dir;
  const std::string good = (dir.path() / "a.txt").string();
  std::ofstream(good) << "a";
  EXPECT_TRUE(import_paths_check(std::vector<std::string>{good, good}));
  // A file gone from a folder the user may name is read, and fails, as a file of its own.
  EXPECT_TRUE(import_paths_check(std::vector<std::string>{good, good + "-missing"}));
  // Each list fails differently: a relative path after a good one, an existing file in a refused
  // folder, a gone file in that folder, and a gone file whose parent is gone too, so the parent
  // fails its own check.
  for (const auto& paths : {std::vector<std::string>{good, "b.txt"}, std::vector<std::string>{"/proc/self/status"},
                            std::vector<std::string>{"/proc/no-such-file"},
                            std::vector<std::string>{good, (dir.path() / "gone" / "a.txt").string()}}) {
    auto r = import_paths_check(paths);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "import_file");
    EXPECT_EQ(r.error().message, "Quillory could not read that file.");
    EXPECT_FALSE(r.error().path);
  }
  ImportPlan plan;
  plan.files.resize(2);
  plan.files[0].path = good;
  // With no forward slash in it, this path has no folder part to check, so it cannot pass as a
  // gone file either.
  plan.files[1].path = "\\\\?\\C:\\notes.txt";
  EXPECT_EQ(import_plan_paths_check(plan).error().code, "import_file");
  plan.files[1].path = good;
  EXPECT_TRUE(import_plan_paths_check(plan));
  plan.files[1].path = good + "-missing";  // gone after the preview: the plan's texts need no file
  EXPECT_TRUE(import_plan_paths_check(plan));

  // The preview reads each file where the check resolved it.
  const fs::path link = dir.path() / "link.txt";
  fs::create_symlink(good, link);
  const auto open_at = import_paths_check(std::vector<std::string>{link.string(), good + "-missing"});
  ASSERT_TRUE(open_at);
  // The expected link target is canonical because the temporary folder may itself be reached
  // through a link; the gone path comes back as given.
  EXPECT_EQ(*open_at, (std::vector<fs::path>{fs::canonical(good), good + "-missing"}));
}

TEST(ImportPathChecks, AHeldFileKeepsItsAnswersOnlyWhileSizeAndTimeMatchToTheMillisecond) {
  TempDir dir;
  const fs::path file = dir.path() / "a.txt";
  std::ofstream(file) << "hello";
  const Timestamp at{milliseconds{1'760'000'000'123}};
  // Size 5 matches "hello", and the two chunks are what `dropped` must count later.
  HeldFile held{file.string(), at, 5, false, "01S", std::nullopt, {HeldChunk{}, HeldChunk{}}};

  set_mtime(file, at, 400'000);  // under a millisecond later: the same time
  auto kept = held_import_file_recheck(held);
  EXPECT_FALSE(kept.changed);
  EXPECT_EQ(kept.chunks.size(), 2u);
  EXPECT_EQ(kept.dropped, 0u);
  EXPECT_EQ(kept.stack_id, "01S");

  struct Case {
    const char* what;
    HeldFile held;
  };
  HeldFile moved = held, resized = held, refused = held, missing = held;
  // The file is now one second later than `held`. `moved` therefore differs only in time, while
  // `resized` takes the new time and differs only in size, 4 against 5.
  set_mtime(file, at + std::chrono::seconds{1}, 0);
  moved.mtime = at;
  resized.size = 4;
  resized.mtime = at + std::chrono::seconds{1};
  refused.path = "a.txt";
  missing.path = (dir.path() / "gone.txt").string();
  for (const auto& [what, h] : {Case{"moved a second", moved}, Case{"other size", resized}, Case{"relative", refused},
                                Case{"missing", missing}}) {
    auto back = held_import_file_recheck(h);
    EXPECT_TRUE(back.changed) << what;
    EXPECT_TRUE(back.chunks.empty()) << what;
    EXPECT_EQ(back.dropped, 2u) << what;
    EXPECT_EQ(back.path, h.path) << what;
  }
}

}  // namespace
}  // namespace quillory::desktop
