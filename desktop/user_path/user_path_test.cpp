/*
 * Runs the path checks against real files in a temporary folder, and tries the system-folder and
 * extension rules on plain strings that need nothing on disk. A test that touches the disk builds
 * its own Folder, whose destructor removes it again, so the tests share no files and can run in
 * any order. Expected answers are built from that folder's resolved root, which lets lexical and
 * resolved paths be compared exactly.
 */
#include "desktop/user_path/user_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path root;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "cmds-user-path-XXXXXX").string();
    root = fs::path(::mkdtemp(tmpl.data()));
    // The temporary directory may itself be reached through a link; without this the resolved
    // answers would not start with `root` and the comparisons would fail.
    root = fs::canonical(root);
    std::ofstream(root / "notes.txt") << "hello";
    // 101 bytes is one more than the cap of 100 used for refusals and exactly the cap of 101 used
    // for the accepted read, so both sides of the limit are tried.
    std::ofstream(root / "big.txt") << std::string(101, 'x');
    fs::create_directory(root / "sub");
    fs::create_symlink(root / "notes.txt", root / "link.txt");
    fs::create_symlink("/proc/self/status", root / "proc-link");
    ::mkfifo((root / "fifo").c_str(), 0600);
  }
  // remove_all deletes links themselves and does not follow them, so the link into /proc is
  // harmless here.
  ~Folder() { fs::remove_all(root); }
  [[nodiscard]] std::string at(std::string_view name) const { return (root / name).string(); }
};

TEST(CheckUserPath, AcceptsOnlyAbsoluteResolvablePathsOutsideTheSystemFolders) {
  Folder f;
  struct Case {
    std::string text;
    bool accepted;
  };
  // The NUL is added as a one-character std::string because a plain literal would end at it. The
  // last text is a slash plus 4,096 letters, 4,097 bytes, one over the limit.
  const Case cases[] = {
      {f.at("notes.txt"), true},
      {f.at("sub") + "/../notes.txt", true},
      {f.at("sub"), true},
      {"notes.txt", false},
      {"", false},
      {f.at("missing.txt"), false},
      {f.at("notes.txt") + std::string(1, '\0') + "x", false},
      {f.at("notes\n.txt"), false},
      {"/proc/self/status", false},
      {"/dev/null", false},
      {"/sys/kernel", false},
      {"/run", false},
      {f.at("proc-link"), false},  // resolves into /proc
      {"/" + std::string(kUserPathMaxBytes, 'a'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_user_path(c.text).has_value(), c.accepted) << c.text;
  }
  // The answer is the lexical form: "." and ".." taken out on the text, links
  // left as named; where they lead is checked, and resolved on request.
  EXPECT_EQ(*check_user_path(f.at("link.txt")), f.root / "link.txt");
  EXPECT_EQ(*check_user_path_resolved(f.at("link.txt")), f.root / "notes.txt");
  fs::create_directory_symlink(f.root / "sub", f.root / "sub-link");
  std::ofstream(f.root / "sub" / "inner.txt") << "x";
  EXPECT_EQ(*check_user_path(f.at("sub-link") + "/./inner.txt"), f.root / "sub-link" / "inner.txt");
  EXPECT_EQ(*check_user_path(f.at("sub-link") + "/../notes.txt"), f.root / "notes.txt");
  // Path equality counts a trailing slash as an extra empty element, so this also proves that the
  // slashes are gone from the answer.
  EXPECT_EQ(*check_user_path(f.at("sub-link") + "//"), f.root / "sub-link");
  EXPECT_EQ(*check_user_path_resolved(f.at("sub-link") + "/inner.txt"), f.root / "sub" / "inner.txt");
  // A lexical form under a system folder is refused though the text is not.
  std::string up = f.root.string();
  // Adds one "/.." for each slash in the root, which climbs exactly to "/": a root of /tmp/x has
  // two slashes and becomes /tmp/x/../.. before the rest is appended.
  for (char c : f.root.string()) {
    if (c == '/') up += "/..";
  }
  EXPECT_FALSE(check_user_path(up + "/proc/self/status"));
  EXPECT_TRUE(check_user_path(up + "/" + f.root.relative_path().string() + "/notes.txt"));
}

TEST(CheckUserPath, TheUsersOwnMountsUnderRunAreNotSystemFolders) {
  struct Case {
    std::string path;
    bool refused;
  };
  // Names that merely start like an allowed one (gvfsd, gvfs-burn, anabel) are refused, so the
  // rule has to match whole path components, not string prefixes.
  const Case cases[] = {
      {"/run/user/1000/gvfs/smb-share:server=nas,share=notes/todo.txt", false},
      {"/run/user/1000/gvfs", false},
      {"/run/user/1000/doc/3f2a91/picture.png", false},
      {"/run/media/ana/USB STICK/mirror", false},
      {"/run/user/1000/bus", true},  // the session bus socket
      {"/run/user/1000", true},
      {"/run/user/1000/gvfsd", true},
      {"/run/user/1000/gvfs-burn/x", true},
      {"/run/user/1001/gvfs/share/todo.txt", true},  // another user's mounts
      {"/run/media/bob/USB/mirror", true},
      {"/run/media/anabel/USB", true},
      {"/run/media", true},
      {"/run/dbus/system_bus_socket", true},
      {"/proc/self/status", true},
      {"/home/ana/notes.txt", false},
  };
  // The uid and name are passed in, so the outcome does not depend on who runs the test.
  for (const auto& c : cases) EXPECT_EQ(user_path_in_system_folder(c.path, 1000, "ana"), c.refused) << c.path;
  // Without a known name no removable drive is taken.
  EXPECT_TRUE(user_path_in_system_folder("/run/media/x", 1000, ""));
}

TEST(PathHasTxtExtension, AnyAsciiCaseOfTxtOnly) {
  for (const char* yes : {"/a/b.txt", "/a/b.TXT", "/a/b.tXt", "b.c.txt"}) EXPECT_TRUE(path_has_txt_extension(yes)) << yes;
  // "/a/.txt" has no extension because its only dot comes first, and "/a/b.txt/" ends in a slash,
  // so its file name is empty.
  for (const char* no : {"/a/b.md", "/a/b.txt.md", "/a/.txt", "/a/btxt", "/a/b.txt/", "/a/b.tx"}) {
    EXPECT_FALSE(path_has_txt_extension(no)) << no;
  }
}

TEST(ReadUserFile, ReadsRegularFilesUnderTheCapAndRefusesEverythingElse) {
  Folder f;
  // Comparing the expected with a string is false when it holds an error, so this checks success
  // and content together.
  EXPECT_EQ(read_user_file(f.at("notes.txt"), 100), "hello");
  EXPECT_EQ(read_user_file(f.at("link.txt"), 100), "hello");
  EXPECT_EQ(read_user_file(f.at("big.txt"), 101)->size(), 101u);
  struct Case {
    std::string text;
    UserFileRefusal why;
  };
  const Case cases[] = {
      {"relative.txt", UserFileRefusal::path},
      {"/proc/self/environ", UserFileRefusal::path},
      {f.at("sub"), UserFileRefusal::not_regular},
      {f.at("fifo"), UserFileRefusal::not_regular},  // opened without blocking, never read
      {f.at("big.txt"), UserFileRefusal::too_large},
  };
  for (const auto& c : cases) {
    auto r = read_user_file(c.text, 100);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.why) << c.text;
  }
}

TEST(RevealPathCheck, TakesOnlyAnExistingFileOrFolder) {
  Folder f;
  EXPECT_EQ(reveal_path_check(f.at("sub") + "/../notes.txt"), f.root / "notes.txt");
  EXPECT_EQ(reveal_path_check(f.at("sub")), f.root / "sub");
  EXPECT_EQ(reveal_path_check(f.at("link.txt")), f.root / "notes.txt");
  for (const std::string& text : {f.at("fifo"), f.at("missing"), std::string("/dev/null"), std::string("sub")}) {
    EXPECT_FALSE(reveal_path_check(text)) << text;
  }
}

TEST(RevealPathCheck, RefusesC1ControlsThatOtherCommandsTake) {
  Folder f;
  // The literals are split before "b" because b is a hex digit and would otherwise be read as part
  // of the \x escape.
  for (const char* name : {"a\xC2\x80" "b", "a\xC2\x9F" "b"}) {  // U+0080, U+009F
    std::ofstream(f.root / name) << "x";
    EXPECT_TRUE(check_user_path(f.at(name))) << "an existing file";
    EXPECT_FALSE(reveal_path_check(f.at(name)));
  }
  std::ofstream(f.root / "a\xC2\xA0" "b") << "x";  // U+00A0 is no control
  EXPECT_TRUE(reveal_path_check(f.at("a\xC2\xA0" "b")));
}

}  // namespace
}  // namespace quillory::desktop
