/*
 * Drives the tray code through a headless shell and tray, with a real AppState and runtime.
 * TrayFixture wires the event sink so that Vault changes refresh the lock item. Tests build the
 * tray, choose ids or click, then call settle() before checking, because locking and pasting
 * happen on the pool.
 */
#include "desktop/tray/tray.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <vector>

#include "core/store/test_store.h"
#include "core/time/time.h"
#include "desktop/app/vault_slot.h"
#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/platform/headless/headless_tray.h"

namespace quillory::desktop {
namespace {

// An AppState whose Vault changes reach the tray, as the program wires it.
struct TrayFixture {
  TempDir dir;
  Runtime runtime{2, 4};  // settle() counts on four pool threads
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppHandle> handle = std::make_shared<AppHandle>(runtime);
  std::shared_ptr<platform::HeadlessTray> tray = std::make_shared<platform::HeadlessTray>();
  std::shared_ptr<AppState> app;

  // The sink holds the handle weakly because the handle keeps the AppState the sink is given to. A
  // refresh arriving before the tray is managed simply returns.
  TrayFixture() {
    std::weak_ptr<AppHandle> weak = handle;
    auto sink = std::make_shared<EventSink>(shell, [weak] {
      if (auto h = weak.lock()) tray_refresh_lock_item(h);
    });
    app = app_state_new(runtime, dir.path() / "Quillory" / "quillory.db", sink, MachineIdentity{});
    handle->manage(app);
    handle->manage<platform::Tray>(tray);
  }
  // Stops the runtime while the handle, tray and state still exist, as pool tasks may be using
  // them.
  ~TrayFixture() { runtime.stop(); }

  // Call it only after tray_build has succeeded, since the icon is read without a check.
  bool lock_enabled() const {
    const auto icon = tray->icon();
    for (const auto& e : icon->entries) {
      if (e.id == "lock") return e.enabled;
    }
    ADD_FAILURE() << "no lock item";
    return false;
  }
  // A failing ASSERT_TRUE leaves this helper only; the calling test carries on.
  void unlock() {
    auto session = vault_session_new(SecretBytes(32), std::nullopt, time_now_ms(), 15);
    ASSERT_TRUE(emit_vault_unlocked(*app, session, 15, vault_lock_count(*app)));
  }
  // Waits until the blocking pool has run what was posted before: once every
  // pool thread sits in one of these tasks at the same time, each earlier
  // task has ended (a second round on a busy pool does not promise that).
  void settle() {
    // Must equal the pool size given to runtime. With fewer threads than tasks the latch would
    // never open and settle() would hang; with more, a spare thread could still be running an
    // earlier task.
    constexpr std::ptrdiff_t kPoolThreads = 4;
    std::latch all_in(kPoolThreads);
    std::vector<std::future<void>> rounds;
    for (std::ptrdiff_t i = 0; i < kPoolThreads; ++i) {
      auto round = std::make_shared<std::promise<void>>();
      rounds.push_back(round->get_future());
      // The promise is set after the latch wait returns, so once the futures are ready no task
      // touches the latch on this stack frame.
      asio::post(runtime.pool(), [&all_in, round] {
        all_in.arrive_and_wait();
        round->set_value();
      });
    }
    for (auto& r : rounds) r.wait();
  }
  std::vector<std::string> locks() {
    std::vector<std::string> out;
    for (const auto& e : shell->events("main")) {
      if (e.name == "vault-locked") out.push_back(e.payload);
    }
    return out;
  }
};

// Follows one full cycle: disabled when built, enabled by the unlock, then disabled again after
// the chosen "lock" has run on the pool and its event has triggered a refresh.
TEST(Tray, BuildsTheMenuWithTheLockItemFollowingTheVault) {
  TrayFixture f;
  ASSERT_TRUE(tray_build(f.handle));
  auto icon = f.tray->icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->id, "main");
  EXPECT_EQ(icon->tooltip, "Quillory");
  EXPECT_EQ(icon->secondary, "open");
  const std::vector<platform::TrayEntry> want{{"pop", "Pop a note", true},  {"paste", "Paste to pop", true}, {},
                                              {"open", "Open Quillory", true}, {"lock", "Lock the Vault", false}, {},
                                              {"quit", "Quit", true}};
  EXPECT_EQ(icon->entries, want);

  f.unlock();
  EXPECT_TRUE(f.lock_enabled());
  f.tray->choose("lock");
  f.settle();
  EXPECT_EQ(f.locks(), std::vector<std::string>{R"({"reason":"manual"})"});
  EXPECT_FALSE(f.lock_enabled());
  // Nothing left to lock: no second event.
  f.tray->choose("lock");
  f.settle();
  EXPECT_EQ(f.locks().size(), 1u);
}

TEST(Tray, IgnoresForeignIdsAndNonLeftClicks) {
  TrayFixture f;
  ASSERT_TRUE(tray_build(f.handle));
  // With the Vault open, an id wrongly taken for "lock" would show up as a vault-locked event.
  // "Lock" and "lock " differ by case and by one space, so they pin the exact comparison.
  f.unlock();
  for (const char* id : {"stack-menu:export:x", "Lock", "lock ", ""}) f.tray->choose(id);
  f.tray->click({platform::TrayClick::Button::right, true, false});
  f.tray->click({platform::TrayClick::Button::middle, true, false});
  f.settle();
  EXPECT_TRUE(f.locks().empty());
  EXPECT_TRUE(f.lock_enabled());
}

TEST(Tray, PasteRunsOncePerChoiceAndReportsThroughANotification) {
  TrayFixture f;
  ASSERT_TRUE(tray_build(f.handle));
  // Atomic because two chosen pastes may run on different pool threads at once.
  std::atomic<int> runs{0};
  // Registering after tray_build is fine, as the work is looked up at each choice. It refers to
  // the local counter, so settle() must follow before the test ends.
  f.handle->manage(std::make_shared<PasteToPopWork>(PasteToPopWork{[&](AppHandle&, AppState&) {
    return std::optional<std::string>("Popped into Inbox " + std::to_string(++runs));
  }}));
  f.tray->choose("paste");
  f.tray->choose("paste");
  f.settle();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(f.tray->notifications().size(), 2u);

  LogCapture log;
  f.tray->fail_notify(true);
  f.tray->choose("paste");
  f.settle();
  // The third paste still runs, taking the count from 2 to 3; the failed notification leaves just
  // one warning, made of tray_notify's prefix and the tray's own error.
  EXPECT_EQ(runs.load(), 3);
  EXPECT_EQ(log.count("the paste to pop notification could not be shown: the notification service is not running"), 1u);
}

// Covers both ways tray_build fails: the tray's error is passed on unchanged, and with the tray
// forgotten it returns before trying to build.
TEST(Tray, ABuildFailureIsAnsweredAndRegistersNoLockItem) {
  TrayFixture f;
  f.tray->fail_build(true);
  auto built = tray_build(f.handle);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "the tray icon could not be made");
  EXPECT_EQ(f.handle->state<TrayLockItem>(), nullptr);
  f.handle->forget<platform::Tray>();
  EXPECT_FALSE(tray_build(f.handle));
}

}  // namespace
}  // namespace quillory::desktop
