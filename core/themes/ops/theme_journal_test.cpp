/*
 * Builds real themes folders in temporary directories and runs the journal, lock and tree
 * functions on them, judging each by its error sentence and by what is left on disk. The recovery
 * tests lay out stage, backup and target folders by hand, write a journal whose nonce matches the
 * folder names, call theme_ops_recover and compare a snapshot of the whole tree. The lock tests
 * race threads and a forked child for the same lock file. The tree tests sit at the entry and
 * depth limits and one step past them.
 */
#include "core/themes/ops/theme_journal.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "core/json/json.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/ops/theme_tree.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::message_of;
using theme_ops_fixtures::read_file;
using theme_ops_fixtures::TempDir;
using theme_ops_fixtures::tree;
using theme_ops_fixtures::write_file;

// All 26 characters matter: the same text goes into the journal and into the stage and backup
// folder names, and the bad-journal test drops one to get a nonce that is too short.
constexpr const char* kNonce = "01HV5ZQ9J6R3W8XK2M4N7P0T1S";


// Takes raw text, not a transaction, so that damaged and oversized journals can be planted too.
// The themes folder is made if it is missing.
void journal(const fs::path& themes, std::string_view text) { write_file(themes / ".theme-transaction.json", text); }

// Serialises whatever it is given, so ids and nonces that recovery must refuse can be written as
// well-formed JSON.
std::string record(std::string_view id, std::string_view nonce, bool remove) {
  return json_to_string(ThemeTransaction{std::string(id), std::string(nonce), remove});
}

TEST(ThemeJournal, RecordIsOneCompactObjectAndReadsBackStrictly) {
  EXPECT_EQ(record("paper", kNonce, false), std::string("{\"id\":\"paper\",\"nonce\":\"") + kNonce + "\",\"remove\":false}");
  // White space after the object is accepted; the padded journal of 2048 bytes below depends on
  // this.
  EXPECT_TRUE(json_parse_theme_transaction(record("paper", kNonce, true) + " \n"));
  // A fourth member and a missing third one are both refused, so a record is never read with a
  // defaulted remove flag.
  EXPECT_FALSE(json_parse_theme_transaction("{\"id\":\"a\",\"nonce\":\"x\",\"remove\":false,\"more\":1}"));
  EXPECT_FALSE(json_parse_theme_transaction("{\"id\":\"a\",\"nonce\":\"x\"}"));
  // The array form is read by position: id, nonce, remove. The nonce "x" passes here because
  // parsing does not look at its form; recovery does.
  EXPECT_TRUE(json_parse_theme_transaction("[\"a\",\"x\",true]")->remove);
}

// The seven states an interrupted install, replacement or removal can leave.
TEST(ThemeJournal, RecoveryFinishesOrRollsBackEachState) {
  struct Case {
    const char* what;
    bool remove;
    const char* target;  // the theme.css at the target, or null for no target
    bool backup, stage;
    const char* survivor;  // whose theme.css is left at the target, or "" for none
  };
  // The backup always holds the old theme, the stage the new one.
  const Case cases[] = {
      {"staged, not swapped", false, "old", false, true, "old"},
      {"moved aside, stage present", false, nullptr, true, true, "old"},
      {"moved aside, stage gone", false, nullptr, true, false, "old"},
      {"first install staged", false, nullptr, false, true, ""},
      {"replacement committed", false, "new", true, false, "new"},
      {"first install committed", false, "new", false, false, "new"},
      {"removal recorded only", true, "old", false, false, "old"},
      {"removal committed", true, nullptr, true, false, ""},
  };
  // Each case starts from a fresh folder, as recovery deletes the very things it is given.
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path themes = dir.path() / "themes";
    fs::create_directories(themes);
    if (c.target) write_file(themes / "paper" / "theme.css", c.target);
    if (c.backup) write_file(themes / (std::string(".theme-backup-") + kNonce) / "theme.css", "old");
    // The stage holds images/a.png and no theme.css, so a stage wrongly moved to the target would
    // show up in the snapshot as paper/images.
    if (c.stage) write_file(themes / (std::string(".theme-stage-") + kNonce) / "images" / "a.png", "new");
    journal(themes, record("paper", kNonce, c.remove));
    ASSERT_EQ(message_of(theme_ops_recover(themes)), "") << c.what;
    // The snapshot must match exactly, so leaving the journal, stage and backup out of the wanted
    // map proves they were deleted. The empty lock file stays behind. For "moved aside, stage
    // present" the map is the lock file, paper and paper/theme.css with "old".
    std::map<std::string, std::string> want = {{".theme-operations.lock", "file:"}};
    if (*c.survivor) {
      want["paper"] = "dir";
      want["paper/theme.css"] = std::string("file:") + c.survivor;
    }
    EXPECT_EQ(tree(themes), want) << c.what;
  }
}

TEST(ThemeJournal, ABadJournalIsReportedAndLeftWithEverythingElse) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The rows fail at different stages: unfinished JSON, ids that do not name a user-owned theme,
  // then nonces. One nonce has 25 characters; the other has 26 but contains U, which the ULID
  // alphabet leaves out. The last row is one byte over the 2048-byte journal limit.
  const Case cases[] = {
      {"{\"id\":\"paper\"", "The theme transaction journal is damaged. Existing themes were left unchanged."},
      {record("basic", kNonce, false), "Choose an installed, user-owned theme."},
      {record("polaroid", kNonce, true), "Choose an installed, user-owned theme."},
      {record("Paper", kNonce, false), "Choose an installed, user-owned theme."},
      {record("paper", std::string(kNonce).substr(1), false), "Invalid theme transaction journal."},
      {record("paper", "01HV5ZQ9J6R3W8XK2M4N7P0TUS", false), "Invalid theme transaction journal."},
      {std::string(2049, ' '), "A package file exceeds its size limit."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path themes = dir.path() / "themes";
    write_file(themes / "paper" / "theme.css", "x");
    write_file(themes / (std::string(".theme-stage-") + kNonce) / "theme.css", "y");
    journal(themes, c.text);
    // Taken before recovery runs, so it holds the stage and the journal, both of which must
    // survive a refusal.
    const auto before = tree(themes);
    EXPECT_EQ(message_of(theme_ops_recover(themes)), c.message) << c.text;
    auto after = tree(themes);
    // Recovery takes the lock before it reads the journal, so the lock file is the one entry a
    // refusal may add.
    after.erase(".theme-operations.lock");
    EXPECT_EQ(after, before) << c.text;
  }
}

// A nonce needs only 26 characters of the alphabet, in either case and
// whatever the first.
TEST(ThemeJournal, AJournalAtItsLimitWithANonceOfAnyCaseOrFirstCharacterIsRead) {
  for (const std::string nonce : {"01hv5zq9j6r3w8xk2m4n7p0t1s", "ZZHV5ZQ9J6R3W8XK2M4N7P0T1S"}) {
    TempDir dir;
    const fs::path themes = dir.path() / "themes";
    std::string text = record("paper", nonce, false);
    // Pads the record with spaces to exactly kThemeJournalMaxBytes, the largest size that is still
    // read.
    text.resize(2048, ' ');
    // With a backup and no target, recovery has to move the backup home. That works only if it
    // builds the folder name from the nonce exactly as written, without changing its case.
    write_file(themes / (".theme-backup-" + nonce) / "theme.css", "old");
    journal(themes, text);
    EXPECT_EQ(message_of(theme_ops_recover(themes)), "") << nonce;
    EXPECT_EQ(read_file(themes / "paper" / "theme.css"), "old") << nonce;
    EXPECT_FALSE(fs::exists(themes / ".theme-transaction.json")) << nonce;
  }
}

TEST(ThemeOpsLock, FolderAndLockFileRules) {
  TempDir dir;
  const fs::path themes = dir.path() / "data" / "themes";
  // With no themes folder there is nothing to recover, and the call must not create even the data
  // folder above it.
  EXPECT_EQ(message_of(theme_ops_recover(themes)), "");
  EXPECT_FALSE(fs::exists(dir.path() / "data"));
  {
    auto lock = theme_ops_lock(themes);
    ASSERT_TRUE(lock) << lock.error().detail();
    // The data folder it had to make as well is as private as the store makes it.
    for (const fs::path& made : {dir.path() / "data", themes}) {
      EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    }
    EXPECT_TRUE(fs::is_regular_file(themes / ".theme-operations.lock"));
    EXPECT_EQ(fs::file_size(themes / ".theme-operations.lock"), 0u);
  }
  fs::remove(themes / ".theme-operations.lock");
  fs::create_directory(themes / ".theme-operations.lock");
  // The kind of an existing lock entry is checked before it is opened, so a folder in its place
  // gets this sentence and not the one for a failed open.
  EXPECT_EQ(message_of(theme_ops_recover(themes)), "Theme packages must contain regular files and folders.");
  fs::remove(themes / ".theme-operations.lock");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "linked");
  // A themes folder that is itself a link is refused before the lock file is created, so the
  // link's destination stays empty.
  EXPECT_EQ(message_of(theme_ops_recover(dir.path() / "linked")), "Theme packages cannot contain reparse points.");
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

// Each holder counts itself in and out; a second holder at once breaks it.
TEST(ThemeOpsLock, ThreadsOfOneProcessExcludeEachOther) {
  TempDir dir;
  const fs::path themes = dir.path() / "themes";
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        // Every round opens the lock file anew, which is what makes threads exclude each other.
        // The first rounds also race to create the folder and the file.
        auto lock = theme_ops_lock(themes);
        ASSERT_TRUE(lock);
        // fetch_add returns the count before the addition, so anything but 0 means another thread
        // was inside.
        if (inside.fetch_add(1) != 0) overlap = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Counts out while the lock is still held; it is released only when the variable goes out
        // of scope at the end of the round.
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
}

TEST(ThemeOpsLock, AnotherProcessWaitsForTheHolder) {
  TempDir dir;
  const fs::path themes = dir.path() / "themes";
  auto lock = theme_ops_lock(themes);
  ASSERT_TRUE(lock);
  const fs::path marker = dir.path() / "child-had-lock";
  const pid_t child = ::fork();
  // The child leaves through _exit, so it runs no destructors and the shared temporary folder
  // remains for the parent to check and delete.
  if (child == 0) {
    // The inherited descriptor shares the parent's lock; only a new one waits.
    lock->lock.close_now();
    auto theirs = theme_ops_lock(themes);
    if (theirs) write_file(marker, "x");
    ::_exit(theirs ? 0 : 1);
  }
  // Gives the child time to reach its wait; the marker must still be missing while the parent
  // holds the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(marker));
  // The child has closed its inherited copy, so this closes the last descriptor of the parent's
  // open file and lets the child's waiting call go on.
  lock->lock.close_now();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(marker));
}

TEST(ThemeTree, EntryCountDepthAndKinds) {
  TempDir dir;
  const fs::path top = dir.path() / "t";
  // 131 files and the images folder make 132 entries, exactly the limit; the file added next is
  // the 133rd.
  for (int i = 0; i < 131; ++i) write_file(top / "images" / ("f" + std::to_string(i)), "");
  EXPECT_EQ(message_of(theme_tree_check(top)), "");  // 131 files and their folder
  write_file(top / "one-more", "");
  EXPECT_EQ(message_of(theme_tree_check(top)), "The theme folder contains too many files.");
  // Removal checks the whole tree before it deletes anything, so a refused tree keeps every file.
  EXPECT_EQ(message_of(theme_tree_remove(top)), "The theme folder contains too many files.");
  EXPECT_TRUE(fs::exists(top / "one-more"));

  const fs::path deep = dir.path() / "d";
  write_file(deep / "1" / "2" / "3" / "4" / "file", "");
  EXPECT_EQ(message_of(theme_tree_check(deep)), "");
  // Folder 4 is entered at depth 4, the deepest allowed. Folder 5 would be depth 5 and is refused
  // even though it is empty.
  fs::create_directories(deep / "1" / "2" / "3" / "4" / "5");
  EXPECT_EQ(message_of(theme_tree_check(deep)), "The theme folder has unexpected nested folders.");

  const fs::path linked = dir.path() / "l";
  write_file(linked / "theme.css", "x");
  // The link points to an existing file, so following it would find a regular file; it must be
  // judged as a link.
  fs::create_symlink(top / "one-more", linked / "images");
  EXPECT_EQ(message_of(theme_tree_remove(linked)), "Theme packages cannot contain reparse points.");
  EXPECT_TRUE(fs::exists(linked / "theme.css"));
  ::mkfifo((deep / "fifo").c_str(), 0600);
  EXPECT_EQ(message_of(theme_tree_check(deep)), "Theme packages must contain regular files and folders.");
}

}  // namespace
}  // namespace quillory
