// The open-note hand-over, launch arguments on first and later launches, and
// the main window's reach check.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "desktop/commands/windows/window_test_support.h"
#include "desktop/launch/launch.h"
#include "desktop/logging/log.h"
#include "desktop/open_note/open_note.h"
#include "desktop/windows/main_window.h"
#include "desktop/windows/window_state_file.h"

namespace quillory::desktop {
namespace {

using Kind = platform::WindowEventKind;

TEST(OpenNote, HandedOverWithTheMainWindowAbsentHiddenOrShown) {
  WindowsFixture f;
  // Absent: the window is made, and its page takes the id once.
  open_note_request(f.ctx->handle(), "note-1");
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); }));
  EXPECT_EQ(f.events_named("main", "open-note"), std::vector<std::string>{"null"});
  EXPECT_EQ(f.pop_call("take_open_note").text, "null") << "the Pop window takes nothing";
  EXPECT_EQ(f.main_call("take_open_note").text, "\"note-1\"");
  EXPECT_EQ(f.main_call("take_open_note").text, "null");

  // Hidden: shown again and brought to the front; the newest request wins.
  ASSERT_TRUE(f.windows->hide("main"));
  open_note_request(f.ctx->handle(), "note-2");
  open_note_request(f.ctx->handle(), "note-3");
  // Shown and brought to the front are two steps on the pool: wait for both.
  EXPECT_TRUE(f.eventually([&] { return f.shown("main") && f.windows->window("main")->active; }));
  EXPECT_EQ(f.main_call("take_open_note").text, "\"note-3\"");

  // Shown: only the event and the front.
  f.windows->clear_log();
  open_note_request(f.ctx->handle(), "note-4");
  ASSERT_TRUE(f.eventually([&] { return f.events_named("main", "open-note").size() == 4; }));
  EXPECT_EQ(f.main_call("take_open_note").text, "\"note-4\"");
  EXPECT_EQ([&] { auto l = f.windows->log(); return std::count(l.begin(), l.end(), "create main"); }(), 0);
}

TEST(OpenNote, DroppedWhenTheOldWindowIsStillBeingDestroyed) {
  WindowsFixture f;
  LogCapture log;
  main_window_open_spawn(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); }));
  f.windows->hold_destruction(true);
  (void)f.windows->fire("main", Kind::close_requested);  // the flush times out after 3 s
  ASSERT_TRUE(f.eventually([&] { return log.count("the main window was not gone 2000 ms after it was destroyed") == 1; },
                           std::chrono::seconds(30)))
      << testing::PrintToString(log.lines());
  open_note_request(f.ctx->handle(), "note-1");
  ASSERT_TRUE(f.eventually(
      [&] { return log.count("the main window was not opened, because the last one is still being destroyed") == 1; }));
  EXPECT_EQ(f.main_call("take_open_note").text, "null");
  f.windows->finish_destruction();
}

struct LaunchFixture : WindowsFixture {
  std::filesystem::path folder = dir.path() / "files";
  LaunchFixture() {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.txt") << "one";
    std::ofstream(folder / "b.txt") << "two";
  }
  void launch(std::vector<std::string> args, std::optional<std::filesystem::path> cwd) {
    blocking([&] {
      launch_handle_args(ctx->handle(), args, cwd);
      return 0;
    });
  }
};

TEST(Launch, FirstAndSecondLaunchesQueueFilesOnce) {
  LaunchFixture f;
  f.launch({"quillory", "--minimized"}, f.folder);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(f.windows->window_exists("main")) << "--minimized alone opens nothing";

  f.launch({"quillory", "--minimized", "a.txt", "a.txt"}, f.folder);
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); })) << "a file opens the main window";
  EXPECT_EQ(f.events_named("main", "open-files").size(), 1u);
  // A second launch from elsewhere names the same file by another path, and a new one.
  f.launch({"quillory", "../files/a.txt", "files/b.txt"}, f.dir.path() / "files" / "..");
  EXPECT_EQ(f.events_named("main", "open-files").size(), 2u);
  f.launch({"quillory", (f.folder / "b.txt").string()}, std::nullopt);
  f.launch({"quillory", "b.txt"}, f.folder);
  EXPECT_EQ(f.events_named("main", "open-files").size(), 2u) << "nothing new, nothing emitted";
  const auto real = std::filesystem::canonical(f.folder);
  EXPECT_EQ(f.pop_call("take_open_files").text, "[]");
  EXPECT_EQ(nlohmann::json::parse(f.main_call("take_open_files").text),
            (nlohmann::json{(real / "a.txt").string(), (real / "b.txt").string()}));
  EXPECT_EQ(f.main_call("take_open_files").text, "[]");
}

TEST(Launch, QuickOpensThePopWindowOnly) {
  LaunchFixture f;
  f.launch({"quillory", "--quick"}, f.folder);
  ASSERT_TRUE(f.eventually([&] { return f.shown("pop"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(f.windows->window_exists("main"));
  f.launch({"quillory", "--quick", "a.txt"}, f.folder);
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); }));
}

TEST(Placement, SavedPlaceOffEveryMonitorLandsCentredUnderThePointer) {
  WindowsFixture f;
  f.windows->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                           {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 1.0}});
  f.windows->set_cursor(platform::Point{2000, 500});
  ASSERT_TRUE(window_state_write(f.state_file, "main", {5000, 5000, 1000, 700, false, false}));
  main_window_open_spawn(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); }));
  const auto w = f.windows->window("main");
  EXPECT_EQ(w->rect, (platform::Rect{1920 + 460, 170, 1000, 700}));
  auto log = f.windows->log();
  EXPECT_LT(std::find(log.begin(), log.end(), "position main 3840 1080") - log.begin(),
            std::find(log.begin(), log.end(), "show main") - log.begin())
      << "moved aside, then placed, then shown";
}

// The main window opened maximized on the right one of two monitors, which
// is then unplugged; the log starts empty after it.
void open_maximized_then_unplug_its_monitor(WindowsFixture& f) {
  f.windows->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                           {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 1.0}});
  ASSERT_TRUE(window_state_write(f.state_file, "main", {2100, 100, 1180, 760, true, false}));
  main_window_open_spawn(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); }));
  EXPECT_TRUE(f.windows->window("main")->maximized);
  EXPECT_EQ(f.windows->window("main")->rect.x, 2100) << "in reach where it was";
  f.windows->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}});
  f.windows->set_cursor(std::nullopt);
  f.windows->clear_log();
}

// Unmaximized once, centred on the monitor left, and maximized again.
void expect_back_maximized(const WindowsFixture& f) {
  const auto w = f.windows->window("main");
  EXPECT_TRUE(w->maximized);
  EXPECT_EQ(w->rect, (platform::Rect{(1920 - 1180) / 2, (1040 - 760) / 2, 1180, 760}));
  auto l = f.windows->log();
  EXPECT_EQ(std::count(l.begin(), l.end(), "unmaximize main"), 1);
}

TEST(Placement, UnpluggedMonitorBringsAMaximizedWindowBackMaximized) {
  WindowsFixture f;
  ASSERT_NO_FATAL_FAILURE(open_maximized_then_unplug_its_monitor(f));
  (void)f.windows->fire("main", Kind::displays_changed);
  (void)f.windows->fire("main", Kind::displays_changed);
  ASSERT_TRUE(f.eventually([&] {
    auto l = f.windows->log();
    return std::find(l.begin(), l.end(), "maximize main") != l.end();
  }));
  expect_back_maximized(f);
}

// The random failure this guards against: a change that came while a check
// ran started a second check beside it, both unmaximized the window, and it
// was left unmaximized.
TEST(Placement, ChangesDuringACheckQueueOneMoreCheckBehindIt) {
  WindowsFixture f;
  ASSERT_NO_FATAL_FAILURE(open_maximized_then_unplug_its_monitor(f));

  // Each check begins by asking whether the window is minimised; the first
  // one is held there until the test lets it go.
  std::mutex mutex;
  std::condition_variable changed;
  int checks = 0;
  bool released = false;
  f.windows->before("is_minimized", [&] {
    std::unique_lock lock(mutex);
    if (++checks > 1) return;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  });
  const auto checks_begun = [&] {
    std::lock_guard lock(mutex);
    return checks;
  };
  (void)f.windows->fire("main", Kind::displays_changed);
  ASSERT_TRUE(f.eventually([&] { return checks_begun() == 1; }));
  (void)f.windows->fire("main", Kind::displays_changed);
  (void)f.windows->fire("main", Kind::displays_changed);
  // Behind the held check wait its maximize, then one more check and its
  // maximize; the third change is absorbed. A check begun beside the held
  // one would show as a second question.
  const bool settled = f.eventually([&] { return checks_begun() > 1 || f.windows->loop_backlog() == 3; });
  EXPECT_TRUE(settled);
  EXPECT_EQ(checks_begun(), 1) << "a second check began while the first one ran";
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();

  ASSERT_TRUE(f.eventually([&] { return checks_begun() == 2 && f.windows->loop_idle(); }));
  expect_back_maximized(f);
  auto l = f.windows->log();
  EXPECT_EQ(std::count(l.begin(), l.end(), "maximize main"), 1);
}

// A monitor unplugged while the new window's saved place is being put back:
// the change's check waits until the restore is done, then finds the window
// in reach.
TEST(Placement, AChangeDuringTheRestoreIsCheckedAfterIt) {
  WindowsFixture f;
  f.windows->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                           {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 1.0}});
  ASSERT_TRUE(window_state_write(f.state_file, "main", {2100, 100, 1180, 760, true, false}));

  // The restore's first step moves the window aside; it is held there.
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  int checks = 0;
  f.windows->before("position", [&] {
    std::unique_lock lock(mutex);
    if (held) return;
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  });
  f.windows->before("is_minimized", [&] {
    std::lock_guard lock(mutex);
    ++checks;
  });
  const auto read = [&](const int& value) {
    std::lock_guard lock(mutex);
    return value;
  };
  main_window_open_spawn(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] {
    std::lock_guard lock(mutex);
    return held;
  }));
  f.windows->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}});
  (void)f.windows->fire("main", Kind::displays_changed);
  // Behind the held restore wait its maximized step, then the check and its
  // maximize. A check run beside the restore shows as a question.
  EXPECT_TRUE(f.eventually([&] { return read(checks) > 0 || f.windows->loop_backlog() == 3; }));
  EXPECT_EQ(read(checks), 0) << "a reach check ran while the restore was under way";
  EXPECT_FALSE(f.shown("main")) << "shown before it was placed";
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();

  ASSERT_TRUE(f.eventually([&] { return f.shown("main") && f.windows->loop_idle(); }));
  const auto w = f.windows->window("main");
  EXPECT_TRUE(w->maximized);
  EXPECT_EQ(w->rect, (platform::Rect{(1920 - 1180) / 2, (1040 - 760) / 2, 1180, 760}));
  EXPECT_EQ(read(checks), 2) << "the restore's check, then the change's";
  auto l = f.windows->log();
  EXPECT_EQ(std::count(l.begin(), l.end(), "unmaximize main"), 0);
  EXPECT_LT(std::find(l.begin(), l.end(), "maximize main") - l.begin(),
            std::find(l.begin(), l.end(), "show main") - l.begin())
      << "maximized, then shown";
}

TEST(Placement, MinimisedWindowsAreLeftAlone) {
  WindowsFixture f;
  main_window_open_spawn(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); }));
  f.windows->edit("main", [](platform::HeadlessWindows::Window& w) {
    w.minimized = true;
    w.rect.x = 9000;
  });
  f.windows->set_monitors({{{0, 0, 1280, 800}, {0, 0, 1280, 760}, 1.0}});
  (void)f.windows->fire("main", Kind::displays_changed);
  // The check has run once it cleared its pending flag and the loop is idle.
  auto state = f.ctx->handle()->state<MainWindowState>();
  ASSERT_TRUE(f.eventually([&] { return !state->check_pending.load() && f.windows->loop_idle(); }));
  EXPECT_EQ(f.windows->window("main")->rect.x, 9000);
}

}  // namespace
}  // namespace quillory::desktop
