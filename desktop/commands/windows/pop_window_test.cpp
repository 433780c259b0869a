// The Pop window: placement, first show, click-away with its kept text, and
// keeping it warm.
#include <gtest/gtest.h>

#include "core/settings/general_settings.h"
#include "desktop/commands/windows/window_test_support.h"
#include "desktop/logging/log.h"
#include "desktop/pop/pop_window.h"

namespace quillory::desktop {
namespace {

using Kind = platform::WindowEventKind;

// Adds the two things these tests repeat: opening the window until it has settled, and playing the
// page's side of a text hand-off.
struct PopFixture : WindowsFixture {
  void open_and_wait_shown() {
    pop_window_open(ctx->handle());
    // Shown is not yet settled: the show step brings the window to the front
    // last, and a focus change fired before that would be taken back by it.
    ASSERT_TRUE(eventually([&] {
      auto log = windows->log();
      return shown("pop") && std::find(log.begin(), log.end(), "foreground pop") != log.end();
    }));
  }
  void page_hands_over(std::string html, bool vault = false) {
    // The reply has to repeat the id from the event, because an answer with another id is dropped.
    // The text and flag are captured by value, since the handler runs after this helper has
    // returned.
    pages->on("pop", "pop-handoff", [this, html, vault](const std::string& payload) {
      (void)pop_call("pop_handoff", {{"id", nlohmann::json::parse(payload).at("id").get<std::uint64_t>()}, {"html", html}, {"vault", vault}, {"stackId", "s1"}});
    });
  }
};

TEST(PopWindow, OpensHiddenCentredOnThePointersMonitorAndShowsWhenThePageReports) {
  PopFixture f;
  f.windows->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                           {{1920, 0, 2880, 1620}, {1920, 0, 2880, 1560}, 1.5}});
  // x = 2500 lies past 1920, so the pointer is on the right monitor, the one scaled by 1.5.
  f.windows->set_cursor(platform::Point{2500, 400});
  f.windows->set_scale(1.5);
  f.windows->set_shadow(12);
  f.open_and_wait_shown();
  auto pop = f.windows->window("pop");
  ASSERT_TRUE(pop);
  // The window floats above others, stays off the taskbar, and has neither a frame nor resizing.
  EXPECT_TRUE(pop->look.keep_above && pop->look.skip_taskbar && !pop->look.decorated && !pop->look.resizable);
  // The visible frame, 840 x 450 at 1.5, is centred in the right monitor's work area.
  EXPECT_EQ(pop->rect.x + 12, 1920 + (2880 - 840) / 2);
  // The window's rectangle starts 12 pixels before the visible frame on both axes because of the
  // shadow. Across, the frame starts at 1920 + 1020 = 2940, so the rectangle starts at 2928. Down,
  // the frame starts at 555 and the rectangle at 543, using the work area's height of 1560 and not
  // the monitor's 1620.
  EXPECT_EQ(pop->rect.y + 12, (1560 - 450) / 2);
  EXPECT_TRUE(pop->active) << "shown and brought to the front";
  auto log = f.windows->log();
  EXPECT_LT(std::find(log.begin(), log.end(), "create pop") - log.begin(),
            std::find(log.begin(), log.end(), "show pop") - log.begin());
}

TEST(PopWindow, OpensInTheThemeOfTheStackASettingsSaveMadeCurrent) {
  PopFixture f;
  f.ok("set_appearance_settings", {{"patch", {{"themePerStack", true}}}});
  const auto stack = f.ok("stack_create", {{"new", {{"name", "Harbour"}, {"theme", "admiral"}}}});
  // Saved through the page's own command and not the fixture's set_general, because the effect of
  // that command on the next window is what is being tested.
  f.ok("set_general_settings", {{"patch", {{"currentStack", {{"op", "set"}, {"value", stack["id"]}}}}}});
  f.open_and_wait_shown();
  auto pop = f.windows->window("pop");
  ASSERT_TRUE(pop);
  // Must stop the test when it fails, since front() on an empty list is undefined.
  ASSERT_FALSE(pop->look.init_scripts.empty());
  EXPECT_NE(pop->look.init_scripts.front().find(R"(theme:"admiral")"), std::string::npos)
      << pop->look.init_scripts.front();
}

TEST(PopWindow, ClickAwayKeepsTheTextForTheNextWindow) {
  PopFixture f;
  f.open_and_wait_shown();
  // Marked as vault text, so the test can see that the flag and the stack s1 come back along with
  // the html.
  f.page_hands_over("<p>half a thought</p>", true);
  (void)f.windows->fire("pop", Kind::unfocused);
  ASSERT_TRUE(f.eventually([&] { return !f.windows->window_exists("pop"); })) << "destroyed without keepPopWarm";
  // The event carries the id the page must send back; the first hand-off in this fixture gets 1.
  EXPECT_EQ(f.events_named("pop", "pop-handoff"), std::vector<std::string>{R"({"id":1})"});

  // The test now plays the page itself. An automatic report would call pop_opened first and take
  // the kept text before the test could look at it.
  f.pop_page_reports = false;
  pop_window_open(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.windows->window_exists("pop"); }));
  EXPECT_FALSE(f.shown("pop")) << "a new window waits for its page";
  const platform::Answer opened = f.pop_call("pop_opened");
  EXPECT_TRUE(opened.secret) << "the kept text is zeroed once sent";
  auto first = nlohmann::json::parse(opened.text);
  EXPECT_EQ(first, (nlohmann::json{{"html", "<p>half a thought</p>"}, {"vault", true}, {"stackId", "s1"}}));
  EXPECT_EQ(first.begin().key(), "html");
  EXPECT_TRUE(f.shown("pop"));
  // The first call took the text, so the same window asking again gets the empty answer.
  auto second = nlohmann::json::parse(f.pop_call("pop_opened").text);
  EXPECT_EQ(second, (nlohmann::json{{"html", nullptr}, {"vault", false}, {"stackId", nullptr}}));
}

TEST(PopWindow, FocusBackWithinTheDelayCostsNothing) {
  PopFixture f;
  f.open_and_wait_shown();
  f.page_hands_over("<p>x</p>");
  (void)f.windows->fire("pop", Kind::unfocused);
  (void)f.windows->fire("pop", Kind::focused);
  // There is no event to wait for when nothing should happen, so the test gives an unwanted
  // hand-off time to show up before it looks.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(f.shown("pop"));
  EXPECT_TRUE(f.events_named("pop", "pop-handoff").empty());
}

TEST(PopWindow, BlankAndTooLongAnswersClearTheKeptText) {
  PopFixture f;
  LogCapture log;
  auto state = f.ctx->handle()->state<PopState>();
  auto kept = [&] {
    // The click-away changes the kept text from another thread, so reading it here needs the same
    // lock.
    std::lock_guard lock(state->capture_mutex);
    return state->kept ? state->kept->html : std::string("<none>");
  };
  // The first answer is nothing but white space, including a no-break space; the second is one
  // byte over a mebibyte. Both must leave nothing kept, for different reasons.
  for (const std::string& answer : {std::string(" \n\u00a0 \t"), std::string(1'048'577, 'a')}) {
    f.open_and_wait_shown();
    {
      std::lock_guard lock(state->capture_mutex);
      // Planted after the window has opened, because the page's pop_opened report takes whatever
      // is kept. Without older text here, an empty slot afterwards would not prove that it was
      // cleared.
      state->kept.emplace("<p>older</p>", std::nullopt, false);
    }
    f.page_hands_over(answer);
    (void)f.windows->fire("pop", Kind::unfocused);
    ASSERT_TRUE(f.eventually([&] { return !f.windows->window_exists("pop"); }));
    EXPECT_EQ(kept(), "<none>");
    f.pages->join();
  }
  // One warning for two rounds: the blank answer is dropped without this line.
  EXPECT_EQ(log.count("the Pop window's text was too long to be a note, so it was not kept after the click-away"), 1u);
}

TEST(PopWindow, KeptWarmWhenAskedAndShownAgainWithPopOpened) {
  PopFixture f;
  GeneralSettingsPatch warm;
  warm.keep_pop_warm = true;
  f.set_general(warm);
  f.open_and_wait_shown();
  f.page_hands_over("<p>x</p>");
  (void)f.windows->fire("pop", Kind::unfocused);
  ASSERT_TRUE(f.eventually([&] { return !f.shown("pop"); }));
  // A window on its way to being destroyed could be hidden first, so being hidden proves nothing
  // yet. The pause leaves time for a destruction to follow.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(f.windows->window_exists("pop")) << "hidden, not destroyed";

  // Cleared so that the wait for the foreground step and the count of created windows below see
  // the second opening alone.
  f.windows->clear_log();
  f.open_and_wait_shown();
  // A warm window's page is already loaded, so it is told by this event that it is on screen
  // again.
  EXPECT_EQ(f.events_named("pop", "pop-opened"), std::vector<std::string>{"null"});
  EXPECT_EQ([&] { auto l = f.windows->log(); return std::count(l.begin(), l.end(), "create pop"); }(), 0);

  // Turning the setting off destroys a hidden warm window, not a shown one.
  GeneralSettingsPatch cold;
  cold.keep_pop_warm = false;
  f.set_general(cold);
  // The setting is already off, but the window is on screen, so this call must leave it. The same
  // call after the hide below removes it.
  f.blocking([&] { pop_apply_keep_warm(*f.ctx->handle()); return 0; });
  EXPECT_TRUE(f.windows->window_exists("pop"));
  ASSERT_TRUE(f.windows->hide("pop"));
  f.blocking([&] { pop_apply_keep_warm(*f.ctx->handle()); return 0; });
  EXPECT_FALSE(f.windows->window_exists("pop"));
}

TEST(PopWindow, AnOpenWaitsForAWindowStillBeingDestroyed) {
  PopFixture f;
  LogCapture log;
  f.open_and_wait_shown();
  // From here a destroyed window lingers until finish_destruction, which lets the next open run
  // into the old one.
  f.windows->hold_destruction(true);
  (void)f.pop_call("pop_close");  // waits 2 s for the window, then parks the wait
  pop_window_open(f.ctx->handle());
  ASSERT_TRUE(f.eventually(
      [&] { return log.count("the Pop window was not opened, because the last one is still being destroyed") == 1; }));
  f.windows->finish_destruction();
  // Asks again and does not count on the dropped request. It shows that giving up once does not
  // block later openings.
  pop_window_open(f.ctx->handle());
  EXPECT_TRUE(f.eventually([&] { return f.shown("pop"); }));
}

}  // namespace
}  // namespace quillory::desktop
