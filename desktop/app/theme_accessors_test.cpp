#include "desktop/app/theme_accessors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/io/fsync_faults_test_support.h"
#include "core/store/query.h"
#include "core/store/test_store.h"
#include "core/themes/ops/theme_ops_lock.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/theme_catalog.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_test_support.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

// What reached the main window, each event as its name, data-changed with its area.
std::vector<std::string> seen(const AppFixture& f) {
  std::vector<std::string> out;
  for (const auto& e : f.shell->events("main")) {
    out.push_back(e.name == "data-changed" ? e.name + " " + e.payload.substr(9, e.payload.find('"', 9) - 9) : e.name);
  }
  return out;
}

std::vector<std::string> added_catalog(AppState& app) {
  auto added = app_read(app, [](const Store& s) { return store_read(s, [](Connection& c) { return theme_catalog_added(c); }); });
  EXPECT_TRUE(added);
  return added ? *added : std::vector<std::string>{};
}

// Stacks from another PC arrive wearing themes: a catalogue theme new to this
// PC joins its list and the page is told to list its themes again; one the
// list holds already is only announced; other ids change nothing.
TEST(WornCatalogThemes, ANewCatalogThemeIsAddedAndThePageToldToListItsThemes) {
  LogCapture log;
  AppFixture f;
  (void)added_catalog(*f.app);  // the store is open before events are counted
  struct Case {
    std::vector<std::string> worn;
    std::vector<std::string> events;
    std::vector<std::string> catalog;
  };
  const Case cases[] = {
      {{"basic", "ocean-mist"}, {}, {}},  // a core built-in and an installed theme: nothing locked or announced
      {{"zine", "basic"}, {"data-changed appearance", "themes-changed"}, {"zine"}},
      {{"zine"}, {"data-changed appearance"}, {"zine"}},  // already listed
      {{"polaroid"}, {"data-changed appearance", "themes-changed"}, {"snapshot", "zine"}},  // its retired name
  };
  for (const Case& c : cases) {
    f.shell->clear_events();
    state_record_worn_catalog_themes(*f.app, c.worn);
    EXPECT_EQ(seen(f), c.events) << c.worn[0];
    EXPECT_EQ(added_catalog(*f.app), c.catalog) << c.worn[0];
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(WornCatalogThemes, AFailureIsLoggedSinceNobodyIsThereToAnswer) {
  TempDir outside;
  const auto blocker = outside.path() / "blocker";
  std::ofstream(blocker) << "a file where the data folder should be";
  AppFixture f(std::optional(blocker / "Quillory" / "quillory.db"));
  LogCapture log;
  state_record_worn_catalog_themes(*f.app, {"zine"});
  EXPECT_TRUE(f.shell->events("main").empty());
  EXPECT_EQ(log.count("the catalog themes a stack from another PC wears were not added: "
                      "Quillory could not open your notes. (no_store)"),
            1u);
}

// Once per database, after the store opens: what it adds is news, not a
// problem; only a failure is a warning.
TEST(WornCatalogThemes, AtOpenOnlyAFailureIsAWarning) {
  auto sql = [](const Store& store, const std::string& text) {
    auto r = store_read(store, [&](Connection& c) { return core_result(execute(c, text, {})); });
    ASSERT_TRUE(r) << text << ": " << r.error().display();
  };
  auto wearing = TestStore::open();
  auto broken = TestStore::open();
  ASSERT_TRUE(wearing && broken);
  sql(wearing->store(), R"(INSERT OR REPLACE INTO settings (key, json) VALUES ('appearance', '{"theme":"terminal"}'))");
  sql(broken->store(), "DROP TABLE stacks");
  LogCapture log;

  state_add_worn_catalog_themes(wearing->store());
  auto added = store_read(wearing->store(), [](Connection& c) { return theme_catalog_added(c); });
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, std::vector<std::string>{"terminal"});
  EXPECT_TRUE(log.lines().empty()) << "added themes are not a warning";

  state_add_worn_catalog_themes(broken->store());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[quillory_desktop_lib::state][WARN] the catalog themes the rows wear were not added: "),
            std::string::npos)
      << lines[0];
}

// Whether some thread waits for a flock on `file` (the kernel lists waiters with "->").
bool someone_waits_to_lock(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// The themes folder is read with the store slot released, as reading it may
// wait on a theme operation; each folder that did not load is logged.
TEST(InstalledThemes, ReadWithoutTheStoreSlotAndBrokenFoldersLogged) {
  AppFixture f;
  auto themes_dir = state_themes_dir(*f.app);
  ASSERT_TRUE(themes_dir);
  std::filesystem::create_directories(*themes_dir / "broken");
  std::ofstream(*themes_dir / "broken" / "theme.json") << "{";
  std::filesystem::create_directories(*themes_dir / "ocean");
  std::ofstream(*themes_dir / "ocean" / "theme.css") << "[data-theme=\"ocean\"]{--ground:#fff}";
  LogCapture log;

  std::future<Answer<InstalledThemes>> listing;
  {
    auto operation = theme_ops_lock(*themes_dir);
    ASSERT_TRUE(operation);
    listing = std::async(std::launch::async, [&f] { return appearance_installed_themes(*f.app); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!someone_waits_to_lock(*themes_dir / kThemeLockFile) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(someone_waits_to_lock(*themes_dir / kThemeLockFile)) << "the listing waits for the operation";
    EXPECT_TRUE(f.app->store.try_write().has_value()) << "nothing holds the store slot meanwhile";
  }

  const auto themes = listing.get();
  ASSERT_TRUE(themes);
  ASSERT_EQ(themes->themes.size(), 1u);
  EXPECT_EQ(themes->themes[0].id, "ocean");
  ASSERT_EQ(themes->skipped.size(), 1u);
  EXPECT_EQ(themes->skipped[0].id, "broken");
  EXPECT_EQ(log.count("the theme in themes/broken was not loaded: " + themes->skipped[0].problem), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
}

// The disk does not flush the themes folder after a rename: the install and
// the removal are done as the page asked, and the log says what may not last.
TEST(ThemeOperations, AFolderFlushThatFailsAfterARenameIsLogged) {
  using quillory::testing::fd_is_folder_holding;
  using quillory::testing::FsyncFaults;
  AppFixture f;
  auto themes_dir = f.blocking([&] { return state_themes_dir(*f.app); });
  ASSERT_TRUE(themes_dir);
  LogCapture log;
  {
    const FsyncFaults faults([](int fd) { return fd_is_folder_holding(fd, "night"); });
    auto installed = f.blocking([&] {
      return state_theme_install(*f.app, *themes_dir, theme_ops_fixtures::package("night"),
                                 ThemeCollisionPolicy::reject);
    });
    ASSERT_TRUE(installed) << installed.error().message;
  }
  {
    // The flush right after "night" went aside under its backup name.
    const FsyncFaults faults([&](int fd) {
      if (!fd_is_folder_holding(fd, ".theme-transaction.json") || fd_is_folder_holding(fd, "night")) {
        return false;
      }
      for (const auto& e : std::filesystem::directory_iterator(*themes_dir)) {
        if (e.path().filename().string().starts_with(".theme-backup-")) return true;
      }
      return false;
    });
    auto removed = f.blocking([&] { return state_theme_remove(*f.app, *themes_dir, "night"); });
    ASSERT_TRUE(removed) << removed.error().message;
  }
  EXPECT_FALSE(std::filesystem::exists(*themes_dir / "night"));
  const std::string start = "[quillory_desktop_lib::state][WARN] the folder " + themes_dir->string() +
                            " was not flushed to disk after a theme folder was renamed from ";
  const std::string end = ", so a power loss may undo that: Input/output error";
  std::vector<std::string> renames;
  for (const auto& line : log.lines()) {
    const auto at = line.find(start);
    if (at == std::string::npos || !line.ends_with(end)) continue;
    renames.push_back(line.substr(at + start.size(), line.size() - end.size() - at - start.size()));
  }
  ASSERT_EQ(renames.size(), 2u) << "the stage going in and night going aside";
  EXPECT_TRUE(renames[0].starts_with(".theme-stage-") && renames[0].ends_with(" to night")) << renames[0];
  EXPECT_TRUE(renames[1].starts_with("night to .theme-backup-")) << renames[1];
}

}  // namespace
}  // namespace quillory::desktop
