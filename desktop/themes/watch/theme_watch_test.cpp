// Live theme reload over real folders, a real store and recorded events.
#include "core/json/value/json_value.h"
#include "desktop/themes/watch/theme_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app/app_test_support.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ThemeWatchTest : ::testing::Test, AppFixture {
  std::shared_ptr<AppHandle> handle = std::make_shared<AppHandle>(runtime);
  std::shared_ptr<ThemeWatch> watch;

  ThemeWatchTest() { handle->manage(app); }
  ~ThemeWatchTest() override {
    if (watch) theme_watch_stop(*watch);
  }

  fs::path data() const { return dir.path() / "Quillory"; }
  fs::path themes() const { return data() / "themes"; }

  // Starts the watch and lets it finish preparing (store open, watches set).
  void start() {
    watch = theme_watch_start(handle);
    ASSERT_TRUE(watch->started());
    blocking([&] { return state_store_status_read(*app); });
    std::this_thread::sleep_for(100ms);
    shell->clear_events();
  }

  // The events of the main window: an area name for "data-changed", else the event name.
  std::vector<std::string> seen() const {
    std::vector<std::string> out;
    for (const auto& e : shell->events("main")) {
      if (e.name == "data-changed") {
        out.push_back(nlohmann::json::parse(e.payload)["area"].get<std::string>());
      } else {
        EXPECT_EQ(e.payload, "null");
        out.push_back(e.name);
      }
    }
    return out;
  }
  int reloads() const {
    int n = 0;
    for (const auto& e : shell->events("main")) n += e.name == "themes-changed";
    return n;
  }
  // Waits until `n` reloads arrived (or 5 s), then a quiet second.
  void settle(int n) {
    for (int i = 0; i < 500 && reloads() < n; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(600ms);
  }
  static void write(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

TEST_F(ThemeWatchTest, ThemeCopiedInGivesOneRefreshAfterThePause) {
  start();
  // A theme folder made elsewhere and moved in, as a file manager's copy ends.
  write(dir.path() / "elsewhere" / "night" / "theme.json", "{}");
  write(dir.path() / "elsewhere" / "night" / "images" / "paper.png");
  const auto before = std::chrono::steady_clock::now();
  fs::rename(dir.path() / "elsewhere" / "night", themes() / "night");
  for (int i = 0; i < 500 && reloads() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(std::chrono::steady_clock::now() - before, kThemeWatchPause);
  settle(1);
  EXPECT_EQ(seen(), (std::vector<std::string>{"appearance", "themes-changed"}));

  // The moved-in folder is watched now, down to its pictures.
  shell->clear_events();
  write(themes() / "night" / "images" / "paper.png", "changed");
  settle(1);
  // One write is a few events; on a loaded machine they may straddle two pauses.
  EXPECT_GE(reloads(), 1);
  EXPECT_LE(reloads(), 2);
}

TEST_F(ThemeWatchTest, DeletedThemesFolderIsWatchedAgainOnceMadeAgain) {
  start();
  fs::remove_all(themes());
  settle(1);
  // Each file gone is an event of its own; on a loaded machine the watch may
  // wake between two of them, and those after it refresh once more.
  EXPECT_GE(reloads(), 1);
  EXPECT_LE(reloads(), 2);

  // Nothing to watch in the meantime, but folder changes in the data folder count.
  shell->clear_events();
  fs::create_directory(themes());
  settle(1);
  EXPECT_EQ(reloads(), 1);

  shell->clear_events();
  write(themes() / "dawn" / "sub" / "theme.css");
  settle(1);
  EXPECT_GE(reloads(), 1);
  shell->clear_events();
  write(themes() / "dawn" / "sub" / "theme.css", "edited by hand");
  settle(1);
  // One edit is a few events; on a loaded machine they may straddle a pause.
  EXPECT_GE(reloads(), 1);
  EXPECT_LE(reloads(), 2);
}

TEST_F(ThemeWatchTest, SymlinkedThemesFolderGetsNoFolderWatch) {
  fs::create_directories(dir.path() / "real-themes");
  // The store makes its themes folder as it opens: let it finish, then put
  // the link in that folder's place.
  blocking([&] { return state_store_status_read(*app); });
  fs::remove_all(themes());
  fs::create_directory_symlink(dir.path() / "real-themes", themes());
  start();
  write(dir.path() / "real-themes" / "night" / "theme.css");
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(reloads(), 0);
  fs::create_directory(data() / "other");
  settle(1);
  EXPECT_EQ(reloads(), 1);
}

// The data folder comes back as private as the store made it.
TEST_F(ThemeWatchTest, AThemesFolderWhoseParentsAreGoneIsMadeWithThemForItsOwnerOnly) {
  blocking([&] { return state_store_status_read(*app); });
  fs::remove_all(data());
  watch = theme_watch_start(handle);
  for (int i = 0; i < 500 && !fs::is_directory(themes()); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::is_directory(themes()));
  for (const fs::path& made : {data(), themes()}) {
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  }
}

TEST_F(ThemeWatchTest, BurstRefreshesAboutEveryPauseAndAfterTheLastWrite) {
  start();
  const int writes = 600;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < writes; ++i) {
    write(themes() / "unpacked" / ("f" + std::to_string(i % 40) + ".png"), std::to_string(i));
    std::this_thread::sleep_for(2ms);
  }
  const auto lasted = std::chrono::steady_clock::now() - began;
  const std::size_t during = shell->events("main").size();
  settle(reloads() + 1);
  const int rounds = reloads();
  // Never one per write; roughly one per pause; one more after the burst.
  const int pauses = static_cast<int>(lasted / kThemeWatchPause);
  EXPECT_LE(rounds, pauses + 2);
  EXPECT_GE(rounds, std::max(2, pauses / 2));
  EXPECT_GT(shell->events("main").size(), during);
}

TEST_F(ThemeWatchTest, StopDuringThePauseSendsNothingAndJoins) {
  start();
  write(themes() / "night" / "theme.css");
  std::this_thread::sleep_for(50ms);
  const auto t = std::chrono::steady_clock::now();
  theme_watch_stop(*watch);
  EXPECT_LT(std::chrono::steady_clock::now() - t, kThemeWatchPause);
  theme_watch_stop(*watch);  // a second stop does nothing
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(seen().empty());
}

TEST(ThemeWatchNoStore, EndsAtOnceAndWatchesNothing) {
  AppFixture fx(std::make_optional(std::optional<fs::path>()));
  auto handle = std::make_shared<AppHandle>(fx.runtime);
  handle->manage(fx.app);
  auto watch = theme_watch_start(handle);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(fx.dir.path() / "Quillory" / "themes"));
  theme_watch_stop(*watch);
  EXPECT_TRUE(fx.shell->events("main").empty());

  // Without the application's state the thread ends as well.
  auto bare = std::make_shared<AppHandle>(fx.runtime);
  auto idle = theme_watch_start(bare);
  theme_watch_stop(*idle);
}

}  // namespace
}  // namespace quillory::desktop
