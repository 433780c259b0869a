#include "desktop/launch/launch_args.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/store/test_store.h"

namespace quillory::desktop {
namespace {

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
  ASSERT_EQ(mkfifo((f.dir.path() / "pipe.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink(a, f.dir.path() / "link.txt");
  std::filesystem::create_directory(f.dir.path() / "sub");
  const std::string cwd = f.dir.path().string();

  const auto parsed = launch_args_parse(
      {"quillory", "--minimized", "a.txt", "b.TXT", "c.Txt", "d.md", "folder.txt", "pipe.txt", "missing.txt",
       "--other", "--QUICK", "link.txt", "sub/../a.txt", cwd + "/a.txt", std::string("bad\xff.txt")},
      f.dir.path());
  EXPECT_TRUE(parsed.minimized);
  EXPECT_FALSE(parsed.quick);
  const auto real = std::filesystem::canonical(f.dir.path());
  EXPECT_EQ(parsed.files, (std::vector<std::string>{(real / "a.txt").string(), (real / "b.TXT").string(),
                                                     (real / "c.Txt").string()}));
  EXPECT_TRUE(parsed.shows_main_window()) << "a file was accepted";
}

TEST(LaunchArgs, EachFileLeftOutIsNamedWithWhy) {
  LaunchFolder f;
  f.file("a.txt");
  f.file("d.md");
  std::filesystem::create_directory(f.dir.path() / "folder.txt");
  ASSERT_EQ(mkfifo((f.dir.path() / "pipe.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("/proc/self/status", f.dir.path() / "proc.txt");
  const auto refused = launch_args_refusals(
      {"quillory", "--minimized", "a.txt", "missing.txt", "d.md", "folder.txt", "pipe.txt", "proc.txt",
       "--other", "-x", std::string("bad\xff.txt")},
      f.dir.path());
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "quillory: missing.txt was not imported: there is no such file",
                         "quillory: d.md was not imported: only .txt files are imported",
                         "quillory: folder.txt was not imported: it is not a file Quillory can read",
                         "quillory: pipe.txt was not imported: it is not a file Quillory can read",
                         "quillory: proc.txt was not imported: it is not a file Quillory can read",
                         "quillory: bad\xff.txt was not imported: its name is not valid UTF-8",
                     }));
  EXPECT_TRUE(launch_args_refusals({"quillory", "a.txt", "--quick"}, f.dir.path()).empty());
  EXPECT_TRUE(launch_args_refusals({"quillory", "missing.txt"}, std::nullopt).empty());
}

TEST(LaunchArgs, WhichWindowsOpen) {
  LaunchFolder f;
  f.file("a.txt");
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

TEST(LaunchArgs, NamesThatDifferInCaseAreDistinctFiles) {
  LaunchFolder f;
  f.file("Notes.txt");
  f.file("notes.txt");
  EXPECT_EQ(launch_args_parse({"q", "Notes.txt", "notes.txt"}, f.dir.path()).files.size(), 2u);
}

}  // namespace
}  // namespace quillory::desktop
