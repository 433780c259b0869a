/*
 * Runs installs, replacements and removals against a real temporary folder and checks both the
 * answer and what is left on disk. Refusals are compared by their exact sentence, and several
 * tests compare the folder tree before and after to show that a refusal changed nothing. Two tests
 * go after the moments between steps: one makes chosen folder flushes fail, the other kills a
 * child process at varying times and then runs recovery. After operations that end normally, no
 * stage, backup, journal or temporary file may remain.
 */
#include "core/themes/ops/theme_install.h"

#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "core/io/fsync_faults_test_support.h"
#include "core/themes/ops/theme_journal.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/themes/validate/theme_package_validate.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::message_of;
using theme_ops_fixtures::package;
using theme_ops_fixtures::read_file;
using theme_ops_fixtures::TempDir;
using theme_ops_fixtures::tree;
using theme_ops_fixtures::write_file;


// The work files and folders left in the themes folder.
std::vector<std::string> leftovers(const fs::path& themes) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(themes)) {
    const std::string name = e.path().filename().string();
    // These literals repeat the names the journal and file-writing code give their work files. If
    // one changes there, it must change here too, or the checks for an empty list pass without
    // looking at anything.
    if (name.starts_with(".theme-stage-") || name.starts_with(".theme-backup-") || name == ".theme-transaction.json" ||
        name.starts_with(".quillory-export-")) {
      out.push_back(name);
    }
  }
  return out;
}

// The themes folder is only named here, not created, so a test's first install also covers a
// missing folder. Tests that need it earlier make it themselves.
class ThemeInstall : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path themes = dir.path() / "themes";
};

TEST_F(ThemeInstall, InstallsTheCanonicalPackageAndAnswersItsEntry) {
  auto entry = core_theme_install(themes, package(), ThemeCollisionPolicy::reject);
  ASSERT_TRUE(entry) << message_of(entry);
  EXPECT_EQ(entry->id, "night");
  EXPECT_EQ(entry->name, "Night");
  EXPECT_EQ(entry->ground.light, "#fff");
  EXPECT_FALSE(entry->legacy);
  EXPECT_FALSE(entry->css.empty());
  EXPECT_EQ(read_file(themes / "night" / "theme.json"), theme_manifest_write_json(package().manifest));
  EXPECT_EQ(read_file(themes / "night" / "images" / "bg.png"), package().assets.at("images/bg.png"));
  // Reads the folder back through the package reader, so the installed files must form a loadable
  // theme and not just match byte for byte.
  auto back = theme_folder_read(themes / "night");
  ASSERT_TRUE(back) << message_of(back);
  EXPECT_EQ(back->css, package().css);
  EXPECT_TRUE(leftovers(themes).empty());
}

TEST_F(ThemeInstall, CollisionPolicies) {
  ASSERT_TRUE(core_theme_install(themes, package(), ThemeCollisionPolicy::reject));
  EXPECT_EQ(message_of(core_theme_install(themes, package(), ThemeCollisionPolicy::reject)),
            "A theme with this id already exists. Choose Replace or Keep both.");

  // The replacement has no image, so an "images" folder still there afterwards would mean the new
  // theme was merged into the old one instead of taking its place.
  ThemePackage changed = package();
  changed.manifest.name = "Night two";
  changed.assets.erase("images/bg.png");
  changed.css = "[data-theme=\"night\"] .toolbar{border:1px solid #000}";
  ASSERT_TRUE(core_theme_install(themes, changed, ThemeCollisionPolicy::replace));
  EXPECT_FALSE(fs::exists(themes / "night" / "images"));
  EXPECT_EQ(theme_folder_read(themes / "night")->manifest.name, "Night two");
  EXPECT_TRUE(leftovers(themes).empty());

  // "night" is taken, so the first copy gets 2; then "night" and "night-2" are both taken and the
  // next gets 3.
  auto second = core_theme_install(themes, package(), ThemeCollisionPolicy::keep_both);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, "night-2");
  auto third = core_theme_install(themes, package(), ThemeCollisionPolicy::keep_both);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, "night-3");
  // The selector follows the new id, while the image path inside url() stays as it was.
  EXPECT_EQ(read_file(themes / "night-3" / "theme.css"),
            "[data-theme=\"night-3\"] .toolbar{background-image:url(images/bg.png)}");

  // A free id installs under every policy.
  for (auto policy : {ThemeCollisionPolicy::reject, ThemeCollisionPolicy::replace}) {
    // Each policy gets its own id, because the theme installed in the first pass would otherwise
    // be a collision in the second.
    ASSERT_TRUE(core_theme_install(themes, package(policy == ThemeCollisionPolicy::reject ? "dawn" : "dusk"), policy));
  }
}

TEST_F(ThemeInstall, BuiltInIdsAreNeverInstalledOver) {
  for (const char* id : {"basic", "polaroid", "liquidglass"}) {
    // No folder of this name exists, so the refusal comes from the reserved id alone.
    EXPECT_EQ(message_of(core_theme_install(themes, package(id), ThemeCollisionPolicy::reject)),
              "A theme with this id already exists. Choose Replace or Keep both.");
    EXPECT_EQ(message_of(core_theme_install(themes, package(id), ThemeCollisionPolicy::replace)),
              "Built-in themes cannot be replaced. Choose Keep both.");
  }
  ThemePackage basic = package("basic");
  // The family name starts with the theme id, so it has to be rewritten along with the style
  // sheet.
  basic.manifest.tokens.light["--font-ui"] = "\"basic-hand\", serif";
  auto copy = core_theme_install(themes, basic, ThemeCollisionPolicy::keep_both);
  ASSERT_TRUE(copy) << message_of(copy);
  EXPECT_EQ(copy->id, "basic-2");
  EXPECT_EQ(copy->metadata->tokens.light.at("--font-ui"), "\"basic-2-hand\", serif");
  EXPECT_FALSE(fs::exists(themes / "basic"));
}

TEST_F(ThemeInstall, AFileOrALinkNamedLikeTheThemeCountsAsPresent) {
  write_file(themes / "night", "not a folder");
  EXPECT_EQ(message_of(core_theme_install(themes, package(), ThemeCollisionPolicy::reject)),
            "A theme with this id already exists. Choose Replace or Keep both.");
  // Replace passes the collision rule and is stopped by the tree check on the existing entry,
  // before a stage is made.
  EXPECT_EQ(message_of(core_theme_install(themes, package(), ThemeCollisionPolicy::replace)),
            "Theme packages must contain regular files and folders.");
  // The copy goes to a free name and leaves the plain file alone.
  EXPECT_EQ(core_theme_install(themes, package(), ThemeCollisionPolicy::keep_both)->id, "night-2");

  write_file(dir.path() / "outside" / "theme.css", "keep me");
  // The link leads to a folder outside the themes folder. Following it during a replacement or
  // removal would reach "keep me", so the tree compared below starts at the parent of both.
  fs::create_directory_symlink(dir.path() / "outside", themes / "dawn");
  const auto before = tree(dir.path());
  EXPECT_EQ(message_of(core_theme_install(themes, package("dawn"), ThemeCollisionPolicy::replace)),
            "Theme packages cannot contain reparse points.");
  EXPECT_EQ(message_of(core_theme_remove(themes, "dawn")), "Theme packages cannot contain reparse points.");
  EXPECT_EQ(tree(dir.path()), before);
}

TEST_F(ThemeInstall, AThemeOverTheEntryLimitCannotBeReplaced) {
  ASSERT_TRUE(core_theme_install(themes, package(), ThemeCollisionPolicy::reject));
  // The limit is tested on the theme already installed: the incoming package is small, but these
  // 131 empty files come on top of what the old folder holds.
  for (int i = 0; i < 131; ++i) write_file(themes / "night" / "images" / ("x" + std::to_string(i) + ".png"), "");
  const auto before = tree(themes);
  EXPECT_EQ(message_of(core_theme_install(themes, package(), ThemeCollisionPolicy::replace)),
            "The theme folder contains too many files.");
  // An unchanged tree also shows that no stage or journal was left by the refusal.
  EXPECT_EQ(tree(themes), before);
}

TEST_F(ThemeInstall, Remove) {
  EXPECT_EQ(message_of(core_theme_remove(themes, "basic")), "Choose an installed, user-owned theme.");
  // Not a valid id, so it gets the same sentence as a built-in one; "night" below is valid and
  // merely absent.
  EXPECT_EQ(message_of(core_theme_remove(themes, "../x")), "Choose an installed, user-owned theme.");
  EXPECT_EQ(message_of(core_theme_remove(themes, "night")), "That theme is no longer installed.");
  ASSERT_TRUE(core_theme_install(themes, package(), ThemeCollisionPolicy::reject));
  // An empty message stands for success.
  EXPECT_EQ(message_of(core_theme_remove(themes, "night")), "");
  EXPECT_FALSE(fs::exists(themes / "night"));
  EXPECT_TRUE(leftovers(themes).empty());
}

// A folder flush that fails once a rename is done changes nothing on disk:
// the theme stands installed, or is gone, and the answer says so.
TEST_F(ThemeInstall, AFailedFolderFlushAfterTheRenameAnswersWhatIsOnDisk) {
  using testing::fd_is_folder_holding;
  {
    // Fails only flushes of a folder that already holds "night", so those of the stage and the
    // journal before the final rename go through. The cleanup's last flush fails as well, but by
    // then the journal is deleted, and install ignores the cleanup's result.
    const testing::FsyncFaults faults([](int fd) { return fd_is_folder_holding(fd, "night"); });
    UnflushedFolders unflushed;
    auto entry = core_theme_install(themes, package(), ThemeCollisionPolicy::reject, &unflushed);
    EXPECT_EQ(message_of(entry), "");
    // The stage's rename to "night" went unflushed, and is told.
    ASSERT_EQ(unflushed.size(), 1u);
    EXPECT_EQ(unflushed[0].folder, themes);
    EXPECT_TRUE(unflushed[0].what.ends_with(" to night")) << unflushed[0].what;
    EXPECT_FALSE(unflushed[0].cause.empty());
  }
  ASSERT_TRUE(theme_folder_read(themes / "night"));
  EXPECT_TRUE(leftovers(themes).empty());
  {
    // The flush right after the theme went aside under its backup name.
    const testing::FsyncFaults faults([&](int fd) {
      // The journal's own flush comes while "night" is still there and must pass, or the removal
      // would stop before its rename. With "night" gone, the journal present and a backup found,
      // the removal is just past the rename.
      if (!fd_is_folder_holding(fd, ".theme-transaction.json") || fd_is_folder_holding(fd, "night")) return false;
      for (const auto& e : fs::directory_iterator(themes)) {
        if (e.path().filename().string().starts_with(".theme-backup-")) return true;
      }
      return false;
    });
    UnflushedFolders unflushed;
    EXPECT_EQ(message_of(core_theme_remove(themes, "night", &unflushed)), "");
    ASSERT_EQ(unflushed.size(), 1u);
    EXPECT_TRUE(unflushed[0].what.starts_with("a theme folder was renamed from night to .theme-backup-"))
        << unflushed[0].what;
  }
  EXPECT_FALSE(fs::exists(themes / "night"));
  EXPECT_TRUE(leftovers(themes).empty());
}

TEST_F(ThemeInstall, CopyIdsStayWithinFortyBytes) {
  const std::string forty(40, 'a');
  // 40 bytes less the 2 of "-2" leave 38.
  EXPECT_EQ(*theme_copy_id(themes, forty), std::string(38, 'a') + "-2");
  // Takes "-2" to "-9" on the 38-byte base, so the search reaches "-10", whose 3 bytes leave room
  // for 37.
  for (int n = 2; n <= 9; ++n) fs::create_directories(themes / (std::string(38, 'a') + "-" + std::to_string(n)));
  EXPECT_EQ(*theme_copy_id(themes, forty), std::string(37, 'a') + "-10");
  // 39 bytes cut to 38 end in the dash, which is dropped: 37 letters and "-2". That name is free,
  // since the folders above have 38 letters.
  EXPECT_EQ(*theme_copy_id(themes, std::string(37, 'a') + "-b"), std::string(37, 'a') + "-2");
  // 38 bytes fit uncut, and the double dash inside stays: only dashes at the end of the base are
  // dropped.
  EXPECT_EQ(*theme_copy_id(themes, "ab--" + std::string(34, 'c')), "ab--" + std::string(34, 'c') + "-2");
  EXPECT_EQ(*theme_copy_id(themes, std::string(37, 'x') + "-yz"), std::string(37, 'x') + "-2");
  EXPECT_EQ(message_of(theme_package_rename(package(), "Bad")), "Choose a valid theme id.");
}

// A child installs, replaces and removes one theme in a loop and is killed at
// a random moment; the next recovery leaves a whole theme or none.
TEST_F(ThemeInstall, RecoveryClearsATemporaryFileLeftBeforeItsRename) {
  fs::create_directories(themes);
  // The name has the prefix and the ending recovery looks for. The text is broken JSON on purpose:
  // the file is deleted by its name and never parsed, and no journal is needed for that.
  std::ofstream(themes / ".quillory-export-01HZZZZZZZZZZZZZZZZZZZZZZZ.tmp") << R"({"id":"night")";
  ASSERT_EQ(message_of(theme_ops_recover(themes)), "");
  EXPECT_TRUE(leftovers(themes).empty());
}

// Covers kills at whatever step the child has reached, including between the two renames of a
// swap. The theme may be absent afterwards, since the child also removes it, but if it is there it
// must read and validate as a whole.
TEST_F(ThemeInstall, AKilledOperationLeavesTheOldThemeOrTheNew) {
  // The fixed seed repeats the same delays in each run; the step a kill lands on still depends on
  // how fast the child gets on.
  std::mt19937 rng(12345);
  ThemePackage other = package();
  other.manifest.name = "Night two";
  // Made before the fork, so the folder can be listed even if the child dies before its first
  // install.
  fs::create_directories(themes);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      // The child never leaves this loop, so it cannot run on into the rest of the test. The first
      // package goes in at 0, 3, 6 and the other one in between.
      for (int i = 0;; ++i) {
        (void)core_theme_install(themes, i % 3 == 0 ? package() : other, ThemeCollisionPolicy::replace);
        // Removes after rounds 4, 9, 14, so the install that follows finds no old theme and runs
        // without a backup.
        if (i % 5 == 4) (void)core_theme_remove(themes, "night");
      }
    }
    // Between 30 and 829 milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 800));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(message_of(theme_ops_recover(themes)), "") << round;
    // A stage written before its journal is named by nothing and stays
    // (it is never listed); a backup or a journal never does.
    for (const std::string& name : leftovers(themes)) EXPECT_TRUE(name.starts_with(".theme-stage-")) << name;
    if (fs::exists(themes / "night")) {
      auto read = theme_folder_read(themes / "night");
      ASSERT_TRUE(read) << message_of(read);
      EXPECT_TRUE(theme_package_validate(*read)) << round;
    }
  }
}

}  // namespace
}  // namespace quillory
