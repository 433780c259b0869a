/*
 * Checks the command-line scan against real files in a temporary folder: which arguments become
 * files, which windows the flags lead to, and that letter case keeps files apart.
 */
#include "desktop/launch/launch_args.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/store/test_store.h"

namespace quillory::desktop {
namespace {

// A temporary folder for one test; file() writes a small file there and answers its path.
struct LaunchFolder {
  TempDir dir;
  std::filesystem::path file(const std::string& name, const std::string& text = "x") {
    const auto p = dir.path() / name;
    std::ofstream(p) << text;
    return p;
  }
};

TEST(LaunchArgs, FlagsAndFiles) {
  LaunchFolder f;
  const auto a = f.file("a.txt");
  f.file("b.TXT");
  f.file("c.Txt");
  f.file("d.md");
  std::filesystem::create_directory(f.dir.path() / "folder.txt");
  // A FIFO with an accepted extension, so that only the regular-file test can refuse it.
  ASSERT_EQ(mkfifo((f.dir.path() / "pipe.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink(a, f.dir.path() / "link.txt");
  std::filesystem::create_directory(f.dir.path() / "sub");
  f.file("-draft.txt");
  f.file("--other.txt");
  const std::string cwd = f.dir.path().string();

  // Of these arguments, link.txt, sub/../a.txt and the absolute a.txt all resolve to the first
  // a.txt and add nothing, so four files remain. "--QUICK" is not the flag, since case counts, and
  // "--other.txt" is ignored although that file exists.
  const auto parsed = launch_args_parse(
      {"quillory", "--minimized", "a.txt", "b.TXT", "c.Txt", "d.md", "folder.txt", "pipe.txt", "missing.txt",
       "--other", "--QUICK", "--other.txt", "--", "link.txt", "sub/../a.txt", cwd + "/a.txt",
       std::string("bad\xff.txt"), "-draft.txt", "-x"},
      f.dir.path());
  EXPECT_TRUE(parsed.minimized);
  EXPECT_FALSE(parsed.quick);
  // The scan answers resolved paths, so the expected ones start from the resolved folder, in case
  // the temporary folder itself lies behind a link.
  const auto real = std::filesystem::canonical(f.dir.path());
  EXPECT_EQ(parsed.files, (std::vector<std::string>{(real / "a.txt").string(), (real / "b.TXT").string(),
                                                     (real / "c.Txt").string(), (real / "-draft.txt").string()}))
      << "a name with one leading hyphen is a file; every other argument with two is ignored";
  EXPECT_TRUE(parsed.shows_main_window()) << "a file was accepted";
}

TEST(LaunchArgs, WhichWindowsOpen) {
  LaunchFolder f;
  f.file("a.txt");
  // Each row gives the arguments, the quick flag and whether the main window opens; the last two
  // show an accepted file opening it in spite of a flag.
  const struct {
    std::vector<std::string> args;
    bool quick;
    bool main;
  } cases[] = {
      {{"q"}, false, true},
      {{"q", "--minimized"}, false, false},
      {{"q", "--quick"}, true, false},
      {{"q", "--quick", "a.txt"}, true, true},
      {{"q", "--minimized", "a.txt"}, false, true},
  };
  for (const auto& c : cases) {
    const auto p = launch_args_parse(c.args, f.dir.path());
    EXPECT_EQ(p.quick, c.quick);
    EXPECT_EQ(p.shows_main_window(), c.main) << c.args.size();
  }
  // Without a working folder, files are ignored but the flags hold.
  const auto none = launch_args_parse({"q", "--minimized", (f.dir.path() / "a.txt").string()}, std::nullopt);
  EXPECT_TRUE(none.files.empty());
  EXPECT_FALSE(none.shows_main_window());
}

// Needs a file system that tells case apart; elsewhere both names would be one file.
TEST(LaunchArgs, NamesThatDifferInCaseAreDistinctFiles) {
  LaunchFolder f;
  f.file("Notes.txt");
  f.file("notes.txt");
  EXPECT_EQ(launch_args_parse({"q", "Notes.txt", "notes.txt"}, f.dir.path()).files.size(), 2u);
}

}  // namespace
}  // namespace quillory::desktop
