/*
 * Tests the desktop's application state from the outside: the slot whose store opens in the
 * background, the accessors that read and write through it, and the vault slot that holds an
 * unlocked session. The tests act on a store in a temporary folder and then check the answer, the
 * events a headless shell recorded, the sync wake-ups or the captured log. An accessor waits for
 * the opening, so no test sleeps or polls before its first call. Event versions count
 * announcements per area from 1, so expected payloads depend on how many announcing calls came
 * before.
 */
#include "desktop/app/app_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>

#include "core/settings/appearance_settings.h"
#include "core/store/old_bytes_test_support.h"
#include "core/store/settings_table.h"
#include "core/store/stacks/stack_rows.h"
#include "core/sync/device_identity.h"
#include "desktop/app/accessors.h"
#include "desktop/app/app_test_support.h"
#include "desktop/app/first_paint.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/vault_slot.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

using Events = std::vector<platform::HeadlessShell::Event>;

// Builds the exact payload text, so the comparisons also fix key order and spacing. The area goes
// in unescaped, which suits only plain names such as "stacks".
std::string data_changed(std::string_view area, int version) {
  return R"({"area":")" + std::string(area) + R"(","version":)" + std::to_string(version) + "}";
}

// Doubles as the probe for a usable slot: it succeeds while the store is open and otherwise fails
// with no_store.
Answer<std::vector<Stack>> list_stacks(AppState& app) {
  return app_read(app, [](const Store& s) { return store_stack_list(s, true); });
}

TEST(StoreSlot, OpensInTheBackgroundAndAccessorsWaitForIt) {
  AppFixture f;
  // Called at once: waits behind the open task, then sees the open store.
  auto stacks = list_stacks(*f.app);
  ASSERT_TRUE(stacks) << stacks.error().code;
  EXPECT_EQ(stacks->size(), 1u);  // the first stack of a new store
  EXPECT_TRUE(std::holds_alternative<StoreOpen>(state_store_status_read(*f.app)));
  // Taken after the accessor has waited, so the opening has already had its chance to fill the
  // first paint.
  auto paint = f.app->first_paint.snapshot();
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->theme, "basic");
}

// An installed theme's ground colours reach the first paint, so a new
// window is filled with the theme's own ground before its page draws.
TEST(StoreSlot, TheFirstPaintOfAnInstalledThemeCarriesItsGrounds) {
  AppFixture f;
  auto themes_dir = state_themes_dir(*f.app);
  ASSERT_TRUE(themes_dir);
  // The folder name, the data-theme selector and the theme set below must all be "ocean" for the
  // colours to be found.
  std::filesystem::create_directories(*themes_dir / "ocean");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the theme is read.
  std::ofstream(*themes_dir / "ocean" / "theme.css")
      << "[data-theme=\"ocean\"]{--ground:#123456}\n[data-theme=\"ocean\"][data-mode=\"dark\"]{--ground:#0a0b0c}";
  auto refreshed = app_write(*f.app, {}, [&f](const Store& s) -> Result<std::monostate> {
    AppearanceSettingsPatch patch;
    patch.theme = "ocean";
    // The setting must be stored before the refresh, which reads the theme back from the same
    // store. If storing fails, the lambda returns here and the first paint stays as it was.
    QUILLORY_TRY(appearance_settings_set(s, patch));
    first_paint_refresh(f.app->first_paint, s);
    return std::monostate{};
  });
  ASSERT_TRUE(refreshed);
  auto paint = f.app->first_paint.snapshot();
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->theme, "ocean");
  EXPECT_EQ(paint->ground, (ThemeGround{"#123456", "#0a0b0c"}));
}

// A state dropped while its store is still opening: the opening task, run or
// dropped unrun when the runtime stops, lets go of the slot's lock before the
// state goes (the sanitizer build catches the other order).
TEST(StoreSlot, AStateDroppedWhileItsStoreOpensOutlivesTheOpening) {
  TempDir dir;
  for (const bool runs : {true, false}) {
    auto rt = std::make_unique<Runtime>(1, 1);
    std::promise<void> go;
    // Must be posted before the state is made: the opening is queued on the same pool and stays
    // behind this task until `go` is set.
    asio::post(rt->pool(), [wait = go.get_future().share()] { wait.wait(); });  // the opening waits behind this
    auto app = app_state_new(*rt, dir.path() / "Quillory" / "quillory.db",
                             std::make_shared<EventSink>(std::make_shared<platform::HeadlessShell>()), MachineIdentity{});
    // Watches the state without owning it. Once `app` is reset, the queued opening is what keeps
    // the state alive, hence the check that it has not expired.
    const std::weak_ptr<AppState> weak = app;
    app.reset();
    EXPECT_FALSE(weak.expired()) << "runs " << runs;
    // Stopping has to come before `go` is set, or the pool could take up the opening once the
    // waiting task returns.
    if (!runs) rt->pool().stop();  // the opening will be dropped unrun
    go.set_value();
    // Ends the pool and its tasks, run or not, so by the next line no owner of the state may be
    // left.
    rt.reset();
    EXPECT_TRUE(weak.expired()) << "runs " << runs;
  }
}

// Each opening checks the machine tag and names an unnamed device: a store
// that last ran under another tag takes a new device id; a stored name stays.
TEST(StoreSlot, AnOpeningTagsTheStoreAndNamesTheDevice) {
  LogCapture log;
  TempDir dir;
  const auto path = dir.path() / "Quillory" / "quillory.db";
  FirstPaintSlot paint;
  std::string first_id;
  {
    // The computer name arrives with blanks around it and is stored trimmed: "  Desk " becomes
    // "Desk". The block closes this store before the next opening of the same file.
    auto opened = state_open_store(path, paint, MachineIdentity{"tag-a", "  Desk "});
    ASSERT_TRUE(std::holds_alternative<Store>(opened));
    const Store& store = std::get<Store>(opened);
    first_id = store.device_id();
    EXPECT_EQ(*store_device_name(store), std::optional<std::string>("Desk"));
  }
  {
    // The same tag keeps the device id, and the new computer name "Laptop" does not replace the
    // stored "Desk".
    auto same = state_open_store(path, paint, MachineIdentity{"tag-a", "Laptop"});
    ASSERT_TRUE(std::holds_alternative<Store>(same));
    EXPECT_EQ(std::get<Store>(same).device_id(), first_id);
    EXPECT_EQ(*store_device_name(std::get<Store>(same)), std::optional<std::string>("Desk"));
  }
  // Counted before the third opening, so neither a new store nor a matching tag may log the change
  // of id.
  EXPECT_EQ(log.count("this store last ran on another PC, so it takes a new device id"), 0u);
  auto copied = state_open_store(path, paint, MachineIdentity{"tag-b", std::nullopt});
  ASSERT_TRUE(std::holds_alternative<Store>(copied));
  EXPECT_NE(std::get<Store>(copied).device_id(), first_id);
  EXPECT_EQ(log.count("this store last ran on another PC, so it takes a new device id"), 1u);
}

TEST(StoreSlot, WithoutADataFolderEveryAccessorAnswersNoStore) {
  LogCapture log;
  // An engaged outer optional around an empty path, meaning "no data folder". Passing nothing
  // would leave the outer one empty and give the default path in the temporary folder.
  AppFixture f(std::optional<std::filesystem::path>{});
  auto status = state_store_status_read(*f.app);
  ASSERT_TRUE(std::holds_alternative<StoreFailed>(status));
  EXPECT_EQ(std::get<StoreFailed>(status).code, "no_store");
  // The status tells why the opening failed, while the accessors below answer the general no-store
  // message, though both carry the code no_store.
  EXPECT_EQ(std::get<StoreFailed>(status).message, "Quillory could not find its data folder.");
  auto stacks = list_stacks(*f.app);
  ASSERT_FALSE(stacks);
  EXPECT_EQ(stacks.error().code, "no_store");
  EXPECT_EQ(stacks.error().message, "Quillory could not open your notes.");
  EXPECT_FALSE(stacks.error().path);
  EXPECT_EQ(log.count("the store did not open: there is no data directory"), 1u);
}

TEST(StoreSlot, AFailedOpenIsKeptUntilARetryOpensTheStore) {
  TempDir outside;
  const auto blocker = outside.path() / "blocker";
  // A regular file stands where a parent folder is needed, so the folders below it cannot be
  // created and the opening fails with "io".
  std::ofstream(blocker) << "a file where the data folder should be";
  AppFixture f(std::optional(blocker / "Quillory" / "quillory.db"));

  auto failed = state_store_status_read(*f.app);
  ASSERT_TRUE(std::holds_alternative<StoreFailed>(failed));
  EXPECT_EQ(std::get<StoreFailed>(failed).code, "io");
  // The accessor does not pass on "io": the cause is kept in the status alone.
  EXPECT_EQ(list_stacks(*f.app).error().code, "no_store");

  // Still failing: the new failure replaces the old; nothing is announced.
  EXPECT_TRUE(std::holds_alternative<StoreFailed>(state_store_retry(*f.app)));
  EXPECT_TRUE(f.shell->events("main").empty());

  std::filesystem::remove(blocker);
  EXPECT_TRUE(std::holds_alternative<StoreOpen>(state_store_retry(*f.app)));
  Events seen = f.shell->events("main");
  // Nine areas, each at version 1 because nothing was announced before, then one themes-changed.
  // The order is checked too.
  ASSERT_EQ(seen.size(), 10u);
  const char* areas[] = {"stacks", "notes", "tags", "backups", "settings", "vault", "appearance", "accounts", "sync"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(seen[i].name, "data-changed");
    EXPECT_EQ(seen[i].payload, data_changed(areas[i], 1));
  }
  EXPECT_EQ(seen[9].name, "themes-changed");
  // The two failed openings woke nothing, so the single wake-up belongs to the retry that
  // succeeded.
  EXPECT_EQ(f.wakes.load(), 1);
  EXPECT_TRUE(list_stacks(*f.app));

  // A retry while open changes nothing and sends nothing.
  f.shell->clear_events();
  EXPECT_TRUE(std::holds_alternative<StoreOpen>(state_store_retry(*f.app)));
  EXPECT_TRUE(f.shell->events("main").empty());
}

// Closing is final: the database path is still good, yet a retry does not open it again. The sync
// interrupt flag is up afterwards.
TEST(StoreSlot, AfterCloseEveryAccessorAnswersNoStoreAndRetryChangesNothing) {
  AppFixture f;
  state_store_close(*f.app);
  EXPECT_EQ(list_stacks(*f.app).error().code, "no_store");
  auto status = state_store_retry(*f.app);
  ASSERT_TRUE(std::holds_alternative<StoreFailed>(status));
  EXPECT_EQ(std::get<StoreFailed>(status).code, "no_store");
  EXPECT_TRUE(f.app->sync_interrupt->load());
}

TEST(StoreSlot, ACloseSQLiteRefusesIsLoggedAndTheStoreGoesAllTheSame) {
  {
    LogCapture log;
    AppFixture f;
    // Waits for the opening to finish, so the close below has a real connection to close.
    ASSERT_TRUE(list_stacks(*f.app));
    state_store_close(*f.app);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("did not close cleanly"), std::string::npos) << line;
  }
  LogCapture log;
  // Declared before `held`, so the statement is released first when the test ends, while the state
  // still exists.
  AppFixture f;
  // A statement still out keeps SQLite from closing the connection.
  auto held = app_read(*f.app, [](const Store& s) {
    return store_read(s, [](Connection& c) { return core_result(c.prepare_cached("SELECT 1")); });
  });
  ASSERT_TRUE(held);
  state_store_close(*f.app);
  // The line ends in the form of command_error_log_text: the message, a blank and the code in
  // parentheses.
  EXPECT_EQ(log.count(
                "the store did not close cleanly: Quillory is busy with your notes. Try that again in a moment. (busy)"),
            1u);
  EXPECT_EQ(list_stacks(*f.app).error().code, "no_store");
}

// Blocking a thread of the async runtime would stall other work there, so the slot throws
// std::logic_error instead of waiting. The promise carries the outcome back to the test thread.
TEST(StoreSlot, IsRefusedOnAThreadOfTheAsyncRuntime) {
  AppFixture f;
  std::promise<bool> refused;
  asio::post(f.runtime.io(), [&] {
    try {
      auto r = f.app->store.read_blocking();
      refused.set_value(false);
    } catch (const std::logic_error&) {
      refused.set_value(true);
    }
  });
  EXPECT_TRUE(refused.get_future().get());
}

// The announcement rules of the write accessors, for each outcome of the core call.
TEST(Accessors, AnnounceAndWakeByTheirRule) {
  // Names the accessor a case goes through: app_write, app_quiet_write, app_write_announce_always,
  // or app_write with Wake::never.
  enum Shape { full, quiet, always, full_no_wake };
  struct Case {
    Shape shape;
    std::optional<ErrorCode> fails;
    int events;
    int wakes;
  };
  // A full write treats scrub_failed like a success, with 2 events and 1 wake-up, but stays silent
  // on not_found. A quiet write announces on success alone and wakes nothing. The always form
  // announces and wakes even on not_found.
  const Case cases[] = {
      {full, std::nullopt, 2, 1},           {full, ErrorCode::scrub_failed, 2, 1},
      {full, ErrorCode::not_found, 0, 0},   {quiet, std::nullopt, 2, 0},
      {quiet, ErrorCode::scrub_failed, 0, 0}, {always, ErrorCode::not_found, 2, 1},
      {full_no_wake, std::nullopt, 2, 0},
  };
  AppFixture f;
  for (const auto& c : cases) {
    f.shell->clear_events();
    f.wakes = 0;
    // Leaves the store untouched: the rules depend on the outcome the call reports, not on what
    // was written.
    auto op = [&](const Store&) -> Status {
      if (c.fails) return fail(CoreError(*c.fails));
      return {};
    };
    const AreaList areas{Area::notes, Area::tags};
    Answer<void> r;
    switch (c.shape) {
      case full: r = app_write(*f.app, areas, op); break;
      case quiet: r = app_quiet_write(*f.app, areas, op); break;
      case always: r = app_write_announce_always(*f.app, areas, op); break;
      case full_no_wake: r = app_write(*f.app, areas, op, Wake::never); break;
    }
    // Announcing does not hide a failure: after scrub_failed the events go out and the caller
    // still gets the error.
    EXPECT_EQ(r.has_value(), !c.fails);
    if (c.fails) {
      EXPECT_EQ(r.error().code, CoreError(*c.fails).code_text());
    }
    Events seen = f.shell->events("main");
    ASSERT_EQ(static_cast<int>(seen.size()), c.events) << c.shape;
    if (c.events == 2) {
      // Both areas are announced together in each case, so their counters move in step and the
      // version of notes serves for tags as well.
      const auto notes = f.app->area_versions[static_cast<std::size_t>(Area::notes)].load();
      EXPECT_EQ(seen[0].payload, data_changed("notes", static_cast<int>(notes)));
      EXPECT_EQ(seen[1].payload, data_changed("tags", static_cast<int>(notes)));
    }
    EXPECT_EQ(f.wakes.load(), c.wakes) << c.shape;
  }
}

// Builds the state by hand, because AppFixture sets a wake-up in its constructor and would leave
// no time without one.
TEST(Accessors, AWriteBeforeTheWakeUpIsSetStillAnnouncesAndASecondWakeUpIsDropped) {
  TempDir dir;
  Runtime rt(1, 2);
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto app = app_state_new(rt, dir.path() / "q" / "quillory.db", std::make_shared<EventSink>(shell), {});
  auto ok = app_write(*app, {Area::stacks}, [](const Store&) -> Status { return {}; });
  EXPECT_TRUE(ok);
  EXPECT_EQ(shell->events("pop").size(), 1u);  // every window hears it
  int first = 0, second = 0;
  // The first wake-up set stays for good; the second call is ignored, so after one write the
  // counts are 1 and 0.
  app->sync_wake_set([&] { ++first; });
  app->sync_wake_set([&] { ++second; });
  EXPECT_TRUE(app_write(*app, {Area::stacks}, [](const Store&) -> Status { return {}; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(shell->events("main").back().payload, data_changed("stacks", 2));
  rt.stop();
}

// Gives a new session object on each call, so a test can tell a replaced session from the current
// one.
std::shared_ptr<const VaultSession> a_session() {
  return vault_session_new(SecretBytes(32), std::string(32, 'a'), time_now_ms(), 15);
}

TEST(VaultSlot, UnlockAndLockAnnounceAndALockDuringAnUnlockWins) {
  AppFixture f;
  // The lock count is taken before the unlock starts. Installing compares it with the count at
  // that moment, so a lock in between shows up as a difference.
  const auto count = vault_lock_count(*f.app);
  auto installed = emit_vault_unlocked(*f.app, a_session(), 15, count);
  ASSERT_TRUE(installed);
  vault_lock(*f.app, LockReason::manual);
  Events seen = f.shell->events("main");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "vault-unlocked");
  EXPECT_EQ(seen[0].payload, "null");
  EXPECT_EQ(seen[1].name, "vault-locked");
  EXPECT_EQ(seen[1].payload, R"({"reason":"manual"})");
  EXPECT_FALSE(vault_is_unlocked(**installed));  // the key was wiped

  // A lock while the unlock ran: the new session is refused and wiped.
  const auto before = vault_lock_count(*f.app);
  // Raises the lock count although no session is installed, which makes `before` stale.
  vault_lock(*f.app, LockReason::os_lock);  // nothing installed: no event
  auto late = a_session();
  auto refused = emit_vault_unlocked(*f.app, late, 15, before);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "vault_locked");
  EXPECT_FALSE(vault_is_unlocked(*late));
  // Still the two events from the first part: neither the lock without a session nor the refused
  // unlock announced anything.
  EXPECT_EQ(f.shell->events("main").size(), 2u);

  // A timer lock of a session that was replaced does nothing.
  auto current = emit_vault_unlocked(*f.app, a_session(), 15, vault_lock_count(*f.app));
  ASSERT_TRUE(current);
  // `late` was never installed, so its timer must not lock the session that is now current.
  vault_lock_if_current(*f.app, late, LockReason::timer);
  EXPECT_TRUE(vault_is_unlocked(**current));
  vault_lock_if_current(*f.app, *current, LockReason::timer);
  EXPECT_EQ(f.shell->events("main").back().payload, R"({"reason":"timer"})");
}

// A lock tidies the store, but clears the unused space of its pages (a cost
// that grows with the store) only when a removal of secret text is pending.
TEST(VaultSlot, ALockClearsRemovedTextOnlyWhenARemovalIsPending) {
  AppFixture f;
  // Runs an accessor on the blocking pool and waits for its answer, so `op` may be captured by
  // reference.
  auto on_store = [&](auto op) {
    return f.blocking([&] { return app_read(*f.app, [&](const Store& s) { return op(s); }); });
  };
  const auto database = f.dir.path() / "Quillory" / "quillory.db";
  const auto markers = on_store([](const Store& s) -> Result<std::vector<std::string>> {
    return quillory::testing::leave_old_bytes(s);
  });
  ASSERT_TRUE(markers);
  // With no removal pending, even two locks leave the old bytes in the database file.
  vault_lock(*f.app, LockReason::manual);
  vault_lock(*f.app, LockReason::os_lock);
  EXPECT_FALSE(quillory::testing::markers_on_disk(database, *markers).empty());

  ASSERT_TRUE(on_store([](const Store& s) { return store_write(s, store_mark_rewrite_pending); }));
  vault_lock(*f.app, LockReason::manual);
  // Compared with an empty list rather than tested with empty(), so a failure prints the markers
  // that remain.
  EXPECT_EQ(quillory::testing::markers_on_disk(database, *markers), std::vector<std::string>{});
  // The lock also takes the pending mark away, so the next one does not pay for the clearing
  // again.
  EXPECT_FALSE(*on_store([](const Store& s) { return store_read(s, store_rewrite_pending); }));
}

}  // namespace
}  // namespace quillory::desktop
