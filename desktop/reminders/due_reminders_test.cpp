/*
 * Tests the reminders at three levels: the plain functions for payloads and sleep lengths, single
 * passes at chosen times, and the running task against the real clock. ReminderFixture switches
 * reminders on, stores to-dos and reads the recorded deliveries back from the database. The order
 * of calls matters: to-dos already due when reminders go on stay silent, so the tests switch them
 * on before storing what they expect to see announced.
 */
#include "desktop/reminders/due_reminders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings/detection_settings.h"
#include "core/notes/note_accessors.h"
#include "desktop/jobs/jobs_test_support.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TaskFixture;

struct ReminderFixture : TaskFixture {
  using TaskFixture::TaskFixture;
  std::string stack_id;

  void reminders(bool on) {
    DetectionSettingsPatch patch;
    patch.reminders = on;
    // The settings area is named so that the change goes out as an event that wakes a running
    // task.
    ASSERT_TRUE(blocking([&] {
      return app_write(*app, {Area::settings}, [&](const Store& s) { return detection_settings_save(s, patch); });
    }));
  }

  // A to-do due at `due`, stored the way a command stores it (so the
  // "data-changed" of notes goes out).
  std::string todo(Timestamp due) {
    // The stack is made on first use and shared by all to-dos of the fixture.
    if (stack_id.empty()) stack_id = stack();
    auto made = blocking([&] {
      return app_write(*app, {Area::notes}, [&](const Store& s) {
        NewNote n;
        n.html = "<p>call back</p>";
        n.kind = Kind::todo;
        n.due_at = due;
        return note_create_accessor(s, stack_id, n);
      });
    });
    // EXPECT is used because ASSERT needs a function that returns void; a failure answers an empty
    // id.
    EXPECT_TRUE(made);
    return made ? made->id : std::string();
  }

  // Rows come back in the order they were inserted, which is the order of the announcements.
  std::vector<std::string> announced() { return texts("SELECT note_id FROM reminder_deliveries ORDER BY rowid"); }
};

TEST(RemindersWakesOn, OnlyTheAreasThatChangeWhatIsDue) {
  // Besides the areas, the cases cover a missing area, one that is not a string, a payload that is
  // not an object, broken JSON and a capital letter, as the match is exact.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"area":"notes","version":1})", true},     {R"({"area":"stacks","version":2})", true},
      {R"({"area":"settings","version":3})", true},  {R"({"area":"vault","version":4})", true},
      {R"({"area":"tags","version":1})", false},     {R"({"area":"backups","version":1})", false},
      {R"({"area":"appearance","version":1})", false}, {R"({"area":"accounts","version":1})", false},
      {R"({"area":"sync","version":1})", false},     {R"({"version":1})", false},
      {R"({"area":7})", false},                      {R"("notes")", false},
      {"not json", false},                           {R"({"area":"Notes"})", false},
  };
  for (const auto& [payload, wakes] : cases) EXPECT_EQ(reminders_wakes_on(payload), wakes) << payload;
}

TEST(RemindersSleepFor, CutToTheDueTimeAndToAMinute) {
  const Timestamp now = time_now_ms();
  EXPECT_EQ(reminders_sleep_for(now - 5s, now), 0ms);
  EXPECT_EQ(reminders_sleep_for(now, now), 0ms);
  EXPECT_EQ(reminders_sleep_for(now + 10s, now), 10s);
  EXPECT_EQ(reminders_sleep_for(now + 1h, now), 60s);
}

TEST(RemindersStep, WithoutAppStateAnswersNoNextTimeAndShowsNothing) {
  TaskFixture f;
  f.handle->forget<AppState>();
  EXPECT_EQ(reminders_task_step(*f.handle, time_now_ms()), std::nullopt);
  EXPECT_EQ(f.notes->count(), 0u);
}

TEST(RemindersStep, AnnouncesOneDueToDoPerPassEarliestFirstAndNeverAgain) {
  ReminderFixture f;
  f.reminders(true);
  // An hour ahead, so every to-do falls due after reminders went on. The passes are given their
  // time as an argument, so nothing has to wait for it.
  const Timestamp base = time_now_ms() + 1h;
  // Stored before the earlier one, so the expected order can only come from the due times.
  const std::string late = f.todo(base + 2s);
  const std::string early = f.todo(base);
  // Lies between the two others, so it would be announced second if checked to-dos counted.
  const std::string closed = f.todo(base + 1s);
  NotePatch check;
  check.checked = true;
  ASSERT_TRUE(f.with_store([&](const Store& s) { return note_update_accessor(s, closed, check); }));

  // One millisecond early: the pass names the due time but announces nothing.
  EXPECT_EQ(f.blocking([&] { return reminders_task_step(*f.handle, base - 1ms); }), base);
  EXPECT_EQ(f.notes->count(), 0u);
  // Both open to-dos are due by now, yet this pass takes only the early one and answers the late
  // one's time, which is already past.
  EXPECT_EQ(f.blocking([&] { return reminders_task_step(*f.handle, base + 1h); }), base + 2s);
  EXPECT_EQ(f.blocking([&] { return reminders_task_step(*f.handle, base + 1h); }), std::nullopt);
  EXPECT_EQ(f.blocking([&] { return reminders_task_step(*f.handle, base + 1h); }), std::nullopt);
  EXPECT_EQ(f.announced(), (std::vector<std::string>{early, late}));
  ASSERT_EQ(f.notes->count(), 2u);
  EXPECT_EQ(f.notes->shown()[0].title, "A to-do is due");
  EXPECT_EQ(f.notes->shown()[0].body, "Open Quillory to check your due notes.");

  // A failed notification still counts as delivered: it is not shown twice.
  NotePatch move;
  // A new due time makes the announced to-do due once more, so a third delivery is expected.
  move.due_at = Patch<Timestamp>::set(base + 3s);
  ASSERT_TRUE(f.with_store([&](const Store& s) { return note_update_accessor(s, early, move); }));
  f.notes->set_fails(true);
  EXPECT_EQ(f.blocking([&] { return reminders_task_step(*f.handle, base + 1h); }), std::nullopt);
  f.notes->set_fails(false);
  // Notifications work again, but the delivery was recorded before the failed show: two were shown
  // and three recorded.
  EXPECT_EQ(f.blocking([&] { return reminders_task_step(*f.handle, base + 1h); }), std::nullopt);
  EXPECT_EQ(f.notes->count(), 2u);
  EXPECT_EQ(f.announced().size(), 3u);
}

TEST(RemindersTask, OffMeansSilenceAndAChangeWakesItForTheNextDueTime) {
  ReminderFixture f;
  f.todo(time_now_ms() - 1s);  // due before reminders were on: never announced
  auto reminders = reminders_start(f.handle);
  // Gives the task time for its first pass; that nothing was shown would otherwise prove nothing.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(f.notes->count(), 0u);

  f.reminders(true);
  f.todo(time_now_ms() - 1min);  // also before remindersSince
  const auto set_at = std::chrono::steady_clock::now();
  f.todo(time_now_ms() + 300ms);  // the sleep is cut to this, not to the next minute
  ASSERT_TRUE(eventually([&] { return f.notes->count() == 1; }));
  const auto waited = std::chrono::steady_clock::now() - set_at;
  // The to-do is due after 300 ms, so these bounds show that it came neither at once nor only
  // after the 60 s cap.
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 5s);

  // A change of an area that cannot make anything due wakes nothing, and
  // nothing is announced twice.
  f.app->events->emit("data-changed", R"({"area":"tags","version":9})");
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(f.notes->count(), 1u);
  reminders_stop(*reminders);
}

TEST(RemindersTask, ManyDueAtOnceComeInDueOrderAndNotAgainAfterARestart) {
  TempDir data;
  const auto db = data.path() / "Quillory" / "quillory.db";
  std::vector<std::pair<Timestamp, std::string>> due;
  {
    // Both fixtures use the same database file, which carries the deliveries over the restart.
    ReminderFixture f{std::optional<std::filesystem::path>(db)};
    f.reminders(true);
    const Timestamp base = time_now_ms() + 200ms;
    for (int i = 0; i < 30; ++i) {
      // The offsets run 0, 2, 4, 1, 3 and repeat, so 30 to-dos share five due times, six to each,
      // and are not stored in due order.
      const Timestamp at = base + std::chrono::milliseconds((i * 7) % 5);  // ties broken by id
      due.emplace_back(at, f.todo(at));
    }
    // Pairs compare by time and then by id, which is the order the announcements must have.
    std::sort(due.begin(), due.end());
    auto reminders = reminders_start(f.handle);
    ASSERT_TRUE(eventually([&] { return f.notes->count() == due.size(); }));
    // Leaves time for a surplus notification to show up before the count is checked again.
    std::this_thread::sleep_for(100ms);
    reminders_stop(*reminders);
    EXPECT_EQ(f.notes->count(), due.size());
    std::vector<std::string> order;
    for (const auto& d : due) order.push_back(d.second);
    EXPECT_EQ(f.announced(), order);
    // The store is closed before the second fixture opens the same file.
    f.blocking([&] {
      state_store_close(*f.app);
      return 0;
    });
  }
  ReminderFixture again{std::optional<std::filesystem::path>(db)};
  auto reminders = reminders_start(again.handle);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(again.notes->count(), 0u);
  reminders_stop(*reminders);
}

}  // namespace
}  // namespace quillory::desktop
