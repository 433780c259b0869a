// Closing the main window to the tray or quitting, and the page's flush.
#include <gtest/gtest.h>

#include "core/settings/general_settings.h"
#include "core/vault/vault_session.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/commands/windows/window_test_support.h"
#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_tray.h"
#include "desktop/windows/main_window.h"
#include "desktop/windows/main_window_close.h"
#include "desktop/windows/window_state_file.h"

namespace quillory::desktop {
namespace {

using Kind = platform::WindowEventKind;
using Clock = std::chrono::steady_clock;

// The tests find the log line by this text, so a change to the logged wording must be made here
// too. Where a test expects a count of 0, an outdated text would go unnoticed; only the timeout
// test, which expects 1, would fail.
constexpr const char* kTimeoutLine = "the main window did not acknowledge its flush within 3000 ms, and went anyway";

// Starts each test with the main window on screen. The opening is spawned, so the constructor
// waits for it; a close fired earlier would find no window.
struct CloseFixture : WindowsFixture {
  CloseFixture() {
    main_window_open_spawn(ctx->handle());
    EXPECT_TRUE(eventually([&] { return shown("main"); }));
  }
  // The page answers every flush with `id_shift` added to its id, from `window`.
  void page_answers_flush(std::int64_t id_shift = 0, std::string window = "main") {
    // The shift and the window name are captured by value, because the handler runs long after
    // this function has returned.
    pages->on("main", "flush-request", [this, id_shift, window](const std::string& payload) {
      const auto id = nlohmann::json::parse(payload).at("id").get<std::int64_t>() + id_shift;
      (void)shell->invoke(window, "flush_done", nlohmann::json{{"id", id}}.dump());
    });
  }
};

// Follows one close to the tray from start to end: the request is held back, the page is asked to
// flush, its answer ends the wait, the window is hidden and then destroyed, and the Vault is
// locked with the reason "tray".
TEST(CloseToTray, AnsweredFlushHidesDestroysAndLocks) {
  CloseFixture f;
  LogCapture log;
  f.page_answers_flush();
  f.unlock_vault();
  EXPECT_TRUE(f.windows->fire("main", Kind::close_requested)) << "the shell keeps the window";
  EXPECT_TRUE(f.windows->fire("main", Kind::close_requested)) << "a second request is swallowed";
  ASSERT_TRUE(f.eventually([&] { return !f.windows->window_exists("main"); }));
  // Two close requests but a single flush with id 1: the second request started no closing of its
  // own.
  EXPECT_EQ(f.events_named("main", "flush-request"), std::vector<std::string>{R"({"id":1})"});
  EXPECT_EQ(f.events_named("main", "vault-locked"), std::vector<std::string>{R"({"reason":"tray"})"});
  // The answer, not the three-second limit, ended the wait (a wall-clock
  // bound here fails on a loaded machine).
  EXPECT_EQ(log.count(kTimeoutLine), 0u);
  EXPECT_FALSE(f.windows->exit_code());
  // If "hide main" were missing, find would give the end of the log and the comparison would fail,
  // so this checks that the hide happened as well as its order.
  auto order = f.windows->log();
  EXPECT_LT(std::find(order.begin(), order.end(), "hide main") - order.begin(),
            std::find(order.begin(), order.end(), "destroy main") - order.begin());
  // The place was saved on the close request; the next open makes a new window.
  EXPECT_TRUE(window_state_read(f.state_file, "main"));
  // Shows that the finished close left nothing behind that blocks a new window.
  main_window_open_spawn(f.ctx->handle());
  EXPECT_TRUE(f.eventually([&] { return f.shown("main"); }));
}

// Closing the window must end a theme import and a theme edit in progress, since the page that
// held their tickets is gone.
TEST(CloseToTray, DropsTheThemeSessions) {
  CloseFixture f;
  auto imports = std::make_shared<ThemeImports>();
  auto edits = std::make_shared<ThemeEdits>();
  f.ctx->handle()->manage(imports);
  f.ctx->handle()->manage(edits);
  imports->session = ThemeImportSession{"import-ticket", {}};
  edits->session = ThemeEditSession{"edit-ticket", {}};
  f.page_answers_flush();
  (void)f.windows->fire("main", Kind::close_requested);
  ASSERT_TRUE(f.eventually([&] { return !f.windows->window_exists("main"); }));
  // The second drop follows the destruction on the closing task: the window
  // can be gone a moment before it.
  ASSERT_TRUE(f.eventually([&] { return imports->generation.load() >= 2u && edits->generation.load() >= 2u; }));
  // The closing task works on the sessions from another thread, so they are read under their
  // mutexes; the generations are atomic and can be polled without.
  std::lock_guard import_lock(imports->mutex);
  std::lock_guard edit_lock(edits->mutex);
  EXPECT_FALSE(imports->session);
  EXPECT_FALSE(edits->session);
  // Once before the windows hide and once after.
  EXPECT_EQ(imports->generation.load(), 2u);
  // The wait above is content with 2 or more; the exact checks here would catch a third drop.
  EXPECT_EQ(edits->generation.load(), 2u);
}

// Sends two answers that must not count. For a flush with id 1, "main" answers 2, the wrong id,
// and "pop" answers 1, the right id from the wrong window. The closing waits out its limit and
// then goes ahead all the same.
TEST(CloseToTray, StaleOrForeignAnswersTimeOutAfterThreeSeconds) {
  CloseFixture f;
  LogCapture log;
  f.pages->on("main", "flush-request", [&](const std::string& payload) {
    (void)f.shell->invoke("main", "flush_done", nlohmann::json{{"id", nlohmann::json::parse(payload).at("id").get<std::int64_t>() + 1}}.dump());
    (void)f.shell->invoke("pop", "flush_done", nlohmann::json{{"id", nlohmann::json::parse(payload).at("id").get<std::int64_t>()}}.dump());
  });
  const auto start = Clock::now();
  (void)f.windows->fire("main", Kind::close_requested);
  ASSERT_TRUE(f.eventually([&] { return !f.windows->window_exists("main"); }));
  // Set 50 ms under the limit of 3000, so a little timer inaccuracy does not fail the test.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2950));
  EXPECT_EQ(log.count(kTimeoutLine), 1u);
}

// With the setting off, closing the main window ends the program, but the page is still flushed
// and the Vault still locked first.
TEST(CloseToTray, OffClosesPopFlushesAndExitsWithZero) {
  CloseFixture f;
  f.page_answers_flush();
  GeneralSettingsPatch patch;
  patch.close_to_tray = false;
  f.set_general(patch);
  // A second window, to show that the exit closes the others too and is not held up by them.
  ASSERT_TRUE(f.windows->create(platform::WindowLook{.label = "pop"}));
  f.unlock_vault();
  (void)f.windows->fire("main", Kind::close_requested);
  // Waits for the exit code and not for the window to vanish, as the exit is the last step looked
  // at here.
  ASSERT_TRUE(f.eventually([&] { return f.windows->exit_code().has_value(); }));
  EXPECT_EQ(f.windows->exit_code(), 0);
  EXPECT_FALSE(f.windows->window_exists("pop"));
  EXPECT_EQ(f.events_named("main", "flush-request").size(), 1u);
  // The reason stays "tray" even though this close quits.
  EXPECT_EQ(f.events_named("main", "vault-locked"), std::vector<std::string>{R"({"reason":"tray"})"});
}

// Closes twice with the setting on throughout; only the presence of a tray host changes. Hiding
// the window without a host would leave the user no way to bring it back.
TEST(CloseToTray, QuitsWhileNoTrayHostCouldBringTheWindowBack) {
  CloseFixture f;
  f.page_answers_flush();
  auto tray = std::make_shared<platform::HeadlessTray>();
  // Registered under the interface type platform::Tray, the type it is to be looked up by, and not
  // as HeadlessTray.
  f.ctx->handle()->manage<platform::Tray>(tray);
  // With a host the setting holds: the window goes to the tray.
  (void)f.windows->fire("main", Kind::close_requested);
  ASSERT_TRUE(f.eventually([&] { return !f.windows->window_exists("main"); }));
  EXPECT_FALSE(f.windows->exit_code());
  // The host goes away (closeToTray still on): the next close quits.
  tray->set_host_present(false);
  // The first close destroyed the window, so the second needs a new one.
  main_window_open_spawn(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.shown("main"); }));
  ASSERT_TRUE(f.windows->create(platform::WindowLook{.label = "pop"}));
  (void)f.windows->fire("main", Kind::close_requested);
  ASSERT_TRUE(f.eventually([&] { return f.windows->exit_code().has_value(); }));
  EXPECT_EQ(f.windows->exit_code(), 0);
  EXPECT_FALSE(f.windows->window_exists("pop"));
  // The events add up over both closes, one flush each.
  EXPECT_EQ(f.events_named("main", "flush-request").size(), 2u) << "the page saved before the exit";
}

// Quitting directly, without a close request, still gives the page its chance to save before the
// exit.
TEST(Quit, HidesFlushesAndExitsWithZero) {
  CloseFixture f;
  f.page_answers_flush();
  app_quit(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.windows->exit_code().has_value(); }));
  EXPECT_EQ(f.windows->exit_code(), 0);
  EXPECT_FALSE(f.shown("main"));
  EXPECT_EQ(f.events_named("main", "flush-request").size(), 1u);
}

// Uses the plain WindowsFixture, which opens no main window. There is no page to wait for, so the
// quit must reach its exit without a flush, and no event goes to "main" even with the Vault
// unlocked.
TEST(Quit, WithoutAMainWindowSendsNoFlush) {
  WindowsFixture f;
  f.unlock_vault();
  app_quit(f.ctx->handle());
  ASSERT_TRUE(f.eventually([&] { return f.windows->exit_code().has_value(); }));
  EXPECT_TRUE(f.events_named("main", "flush-request").empty());
  EXPECT_TRUE(f.events_named("main", "vault-locked").empty());
}

// No flush is waiting here, so id 99 fits nothing and is still answered with null. A page that
// answers late, after the limit has passed, therefore gets no error.
TEST(FlushDone, AnswersNullFromAnyWindow) {
  WindowsFixture f;
  for (const char* w : {"main", "pop"}) {
    auto a = f.shell->invoke(w, "flush_done", R"({"id":99})");
    EXPECT_EQ(a.text, "null") << w;
  }
  // A negative id is no valid argument at all, so it is rejected instead of being taken for an
  // unknown flush.
  EXPECT_EQ(f.shell->invoke("main", "flush_done", R"({"id":-1})").kind, platform::Answer::Kind::rejection);
}

}  // namespace
}  // namespace quillory::desktop
