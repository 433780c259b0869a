/*
 * Tests the jobs in two ways: by calling the job functions directly on the pool, with a time or
 * stop signal chosen by the test, and by starting all tasks with periods of milliseconds.
 * TaskFixture supplies a real store, a handle and a shell that records events; results are read
 * from events, rows, files and the log. Where something should happen the tests poll with
 * eventually(); where nothing should happen they sleep through several periods and look
 * afterwards.
 */
#include "desktop/jobs/background_jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/backup/backup_settings_ops.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_taking.h"
#include "core/settings/general_settings.h"
#include "core/notes/note_accessors.h"
#include "core/store/stream/note_removal.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/jobs/background_accessors.h"
#include "desktop/jobs/jobs_test_support.h"
#include "desktop/logging/log.h"
#include "desktop/login_item/login_item.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TaskFixture;

// The start time is the caller's, so a session can be born expired: begun an hour ago with 15
// minutes to live, it ran out 45 minutes ago.
std::shared_ptr<const VaultSession> session_unlocked_at(Timestamp at, std::uint32_t minutes = 15) {
  return vault_session_new(SecretBytes(32), std::string(32, 'a'), at, minutes);
}

void install(AppState& app, std::shared_ptr<const VaultSession> s) {
  // A failed ASSERT leaves only this helper, so a refused unlock is recorded as a failure while
  // the test runs on.
  ASSERT_TRUE(emit_vault_unlocked(app, std::move(s), 15, vault_lock_count(app)));
}

std::size_t timer_locks(const platform::HeadlessShell& shell) {
  std::size_t n = 0;
  // Compares the whole payload, so locks for other reasons do not count; each comparison adds 0 or
  // 1.
  for (const auto& e : shell.events("main")) n += e.name == "vault-locked" && e.payload == R"({"reason":"timer"})";
  return n;
}

TEST(VaultExpiryCheck, LocksAtTheExpiryWithReasonTimerAndNotBefore) {
  TaskFixture f;
  const Timestamp unlocked = time_now_ms() - 1h;  // a clock of our own: nothing sleeps
  auto s = session_unlocked_at(unlocked);
  install(*f.app, s);
  f.blocking([&] {
    vault_expiry_check(*f.app, unlocked + 15min - 1ms);
    return 0;
  });
  EXPECT_EQ(vault_slot_current(*f.app).session, s);
  EXPECT_EQ(timer_locks(*f.shell), 0u);

  f.blocking([&] {
    // The limit itself counts as run out: at exactly 15 minutes the session goes, 1 ms earlier it
    // stayed.
    vault_expiry_check(*f.app, unlocked + 15min);
    return 0;
  });
  EXPECT_EQ(vault_slot_current(*f.app).session, nullptr);
  EXPECT_EQ(timer_locks(*f.shell), 1u);
  // Asked for the moment of the unlock, when the time cannot have run out, so a false answer must
  // come from the wipe. The test's own pointer keeps the object alive for the question.
  EXPECT_FALSE(vault_is_unlocked(*s, unlocked));  // the key was wiped

  // No session: nothing happens, nothing is announced.
  f.blocking([&] {
    vault_expiry_check(*f.app, unlocked + 1h);
    return 0;
  });
  EXPECT_EQ(timer_locks(*f.shell), 1u);
}

TEST(BackgroundStart, TicksRunAtOnceThenEveryPeriodAndStopWhenAborted) {
  TaskFixture f;
  install(*f.app, session_unlocked_at(time_now_ms() - 1h));
  // The Vault timer ticks every 50 ms; with a period of an hour, the upkeep runs just its first
  // tick during the test.
  auto jobs = background_start(f.handle, {50ms, 1h});
  // The first tick runs at start, before any period has passed.
  ASSERT_TRUE(eventually([&] { return timer_locks(*f.shell) == 1; }));

  // A later unlock that runs out is caught by a following tick.
  install(*f.app, session_unlocked_at(time_now_ms() - 1h));
  ASSERT_TRUE(eventually([&] { return timer_locks(*f.shell) == 2; }));

  // A live session is left alone.
  auto live = session_unlocked_at(time_now_ms());
  install(*f.app, live);
  // About three timer periods, enough for a wrong lock to show.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(vault_slot_current(*f.app).session, live);

  background_jobs_abort(*jobs);
  EXPECT_TRUE(jobs->take().empty());
  // Aborting does not wait for a job already on the pool. The pause lets such a job end before the
  // expired session is installed, or it could still lock that session.
  std::this_thread::sleep_for(100ms);
  install(*f.app, session_unlocked_at(time_now_ms() - 1h));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(timer_locks(*f.shell), 2u);
}

class LaunchWorkTrash : public ::testing::TestWithParam<TrashRetention> {};

TEST_P(LaunchWorkTrash, PurgesOnlyWhatTheRetentionNoLongerKeeps) {
  TaskFixture f;
  const std::string stack = f.stack();
  std::vector<std::string> ids;
  // The ages lie on both sides of the 7 and 30 day limits, and run from youngest to oldest, so
  // `ids` has that order too.
  for (auto days : {6, 8, 31}) {
    NewNote note;
    note.html = "<p>x</p>";
    auto made = f.with_store([&](const Store& s) { return note_create_accessor(s, stack, note); });
    ASSERT_TRUE(made);
    ids.push_back(made->id);
    ASSERT_TRUE(f.with_store([&](const Store& s) { return note_trash_accessor(s, std::span(&made->id, 1)); }));
    // Trashing stamps the current time, so the date is moved back by hand to give the note its
    // age.
    f.sql("UPDATE notes SET deleted_at = ?1 WHERE id = ?2", {SqlValue(time_now_ms() - std::chrono::days(days)), SqlValue(made->id)});
  }
  GeneralSettingsPatch patch;
  patch.trash_retention = GetParam();
  ASSERT_TRUE(f.with_store([&](const Store& s) { return general_settings_set(s, patch); }));
  // Drops the events of the setup, so that those compared below come from the launch work alone.
  f.shell->clear_events();

  auto stop = std::make_shared<TaskWaker>(f.runtime.io());
  f.blocking([&] {
    launch_work(*f.handle, *stop);
    return 0;
  });

  // The latest deletion comes first, matching the order of `ids`.
  const auto left = f.texts("SELECT id FROM notes ORDER BY deleted_at DESC");
  // `immediate` keeps all three notes, even the one of 31 days; 7 days keeps only the one of 6; 30
  // days keeps those of 6 and 8.
  const std::vector<std::string> expected =
      GetParam() == TrashRetention::immediate ? ids
      : GetParam() == TrashRetention::days7   ? std::vector<std::string>{ids[0]}
                                              : std::vector<std::string>{ids[0], ids[1]};
  EXPECT_EQ(left, expected);
  // Announced after every run, also when nothing went.
  std::vector<std::string> areas;
  // Cuts each payload at its first comma, so the comparison covers the area and ignores the fields
  // behind it.
  for (const auto& e : f.shell->events("main")) areas.push_back(e.payload.substr(0, e.payload.find(',')));
  EXPECT_EQ(areas, (std::vector<std::string>{R"({"area":"notes")", R"({"area":"vault")"}));
}

INSTANTIATE_TEST_SUITE_P(Retentions, LaunchWorkTrash,
                         ::testing::Values(TrashRetention::immediate, TrashRetention::days7, TrashRetention::days30),
                         [](const ::testing::TestParamInfo<TrashRetention>& info) {
                           // GoogleTest needs a unique name of letters, digits or underscores for
                           // each parameter. `days15` is named although it is not among the values
                           // above.
                           switch (info.param) {
                             case TrashRetention::immediate: return std::string("Immediate");
                             case TrashRetention::days7: return std::string("SevenDays");
                             case TrashRetention::days15: return std::string("FifteenDays");
                             case TrashRetention::days30: return std::string("ThirtyDays");
                           }
                           return std::string("Other");
                         });

// A login item still on while "launchAtLogin" is off goes with the launch
// work; without the login item's state the work goes on all the same.
TEST(LaunchWork, RemovesALoginItemLeftOnWhileTheSettingIsOff) {
  TaskFixture f;
  const auto folder = f.dir.path() / "autostart";
  auto item = std::make_shared<LoginItemState>(login_item_new(false, std::filesystem::path("/opt/quillory")), true,
                                               folder);
  const auto entry = folder / item->item.file_name;
  std::filesystem::create_directories(folder);
  // The content is a mere stub: the removal is expected to go by the file's name, which is taken
  // from the item itself.
  std::ofstream(entry) << "[Desktop Entry]\nExec=x\n";
  auto stop = std::make_shared<TaskWaker>(f.runtime.io());
  f.blocking([&] {
    // The same work runs twice, without and then with the login item's state, so the missing state
    // alone explains why the entry survives the first run. The setting is never stored here and
    // counts as off.
    launch_work(*f.handle, *stop);
    return 0;
  });
  EXPECT_TRUE(std::filesystem::exists(entry)) << "removed without the login item's state";
  f.handle->manage(item);
  f.blocking([&] {
    launch_work(*f.handle, *stop);
    return 0;
  });
  EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(LaunchWork, PreparesEveryStaleClaudeTextInBatches) {
  TaskFixture f;
  const std::string stack = f.stack();
  for (int i = 0; i < 250; ++i) {
    NewNote note;
    note.html = "<p>note " + std::to_string(i) + "</p>";
    ASSERT_TRUE(f.with_store([&](const Store& s) { return note_create_accessor(s, stack, note); }));
  }
  // Makes every body stale at once: the query at the end accepts only 7 as up to date.
  f.sql("UPDATE bodies SET claude_mask = 6", {});
  auto stop = std::make_shared<TaskWaker>(f.runtime.io());
  f.blocking([&] {
    launch_work(*f.handle, *stop);
    return 0;
  });
  // IS NOT also finds rows where the column is NULL, which a plain <> would pass over.
  EXPECT_EQ(f.texts("SELECT note_id FROM bodies WHERE claude_mask IS NOT 7"), std::vector<std::string>{});
}

TEST(BackgroundJobs, UpkeepTakesTheDailySnapshotOncePerLocalDay) {
  TaskFixture f;
  f.shell->clear_events();
  f.blocking([&] {
    background_upkeep(*f.app);
    background_upkeep(*f.app);
    return 0;
  });
  // Each check tells the backups list, the one that took nothing too.
  std::vector<std::string> announced;
  for (const auto& e : f.shell->events("main")) {
    // Other kinds of events are left out, so they may occur without failing the test.
    if (e.name == "data-changed") announced.push_back(e.payload.substr(0, e.payload.find(',')));
  }
  EXPECT_EQ(announced, (std::vector<std::string>{R"({"area":"backups")", R"({"area":"backups")"}));
  auto listed = f.with_store([](const Store& s) { return backup_list_snapshots(s); });
  ASSERT_TRUE(listed);
  // Two checks on one day leave a single snapshot, though both were announced.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].kind, SnapshotKind::daily);
  auto settings = f.with_store([](const Store& s) { return backup_settings_read(s); });
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->last_snapshot_day, backup_local_day(time_now_local()));
}

TEST(BackgroundJobs, WithoutAnOpenStoreEveryStepIsQuietAndWithoutAppStateNothingRuns) {
  // Created before the fixture, so lines logged while the fixture is set up are examined too.
  LogCapture log;
  TaskFixture f(std::optional<std::filesystem::path>{});  // no data folder: the store never opens
  auto stop = std::make_shared<TaskWaker>(f.runtime.io());
  f.blocking([&] {
    launch_work(*f.handle, *stop);
    background_upkeep(*f.app);
    return 0;
  });
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("background"), std::string::npos) << line;

  // Started without AppState: the ticks find none and do nothing.
  TaskFixture bare;
  // Removes AppState from the handle only; the fixture still owns it, so the session can be
  // watched from outside.
  bare.handle->forget<AppState>();
  // Already expired, so the first tick to find an AppState would lock it.
  install(*bare.app, session_unlocked_at(time_now_ms() - 1h));
  auto jobs = background_start(bare.handle, {20ms, 20ms});
  // Some seven periods of 20 ms, so the result does not hang on a single tick.
  std::this_thread::sleep_for(150ms);
  EXPECT_NE(vault_slot_current(*bare.app).session, nullptr);
  background_jobs_abort(*jobs);
}

}  // namespace
}  // namespace quillory::desktop
