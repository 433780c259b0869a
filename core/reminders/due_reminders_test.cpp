/*
 * Checks the claiming and planning of reminders against a real store, by writing notes and
 * settings with SQL and then reading back both the answers and the delivery rows. The base fixture
 * switches reminders on with a bound of 1 March 2026, and its helpers create to-dos and unwrap
 * results. A claim changes what the next claim and the next due time answer, so the order of the
 * expectations within a test matters. The second fixture runs the same helpers under a fixed time
 * zone to cover clock changes.
 */
#include "core/reminders/due_reminders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/store/stream/stream_test_fixture.h"

namespace quillory {
namespace {

using std::chrono::milliseconds;
using stream_test::kStackA;

// Dereferences without a check, so pass only well-formed stamps.
Timestamp at(const char* stamp) { return *time_parse_stamp(stamp); }

class DueRemindersTest : public stream_test::StreamTest {
 protected:
  // The base fixture has to be set up first, since writing the settings needs its store.
  void SetUp() override {
    StreamTest::SetUp();
    reminders_on("2026-03-01T00:00:00.000Z");
  }

  // Replaces the whole settings JSON, not just the bound. `since` is spliced in unescaped, so it
  // must not contain quotes or backslashes.
  void reminders_on(const std::string& since) {
    exec("INSERT INTO settings(key,json) VALUES('detection',?1) ON CONFLICT(key) DO UPDATE SET json=excluded.json",
         {"{\"reminders\":true,\"remindersSince\":\"" + since + "\"}"});
  }

  // The due time is written by a separate UPDATE once the row exists. Moving a due time later in a
  // test uses the same kind of statement.
  void todo(const std::string& id, Timestamp due, const std::string& stack = kStackA) {
    stream_test::NoteRowSpec spec;
    spec.kind = "todo";
    put_note(id, spec, stack);
    exec("UPDATE notes SET due_at=?1 WHERE id=?2", {due, id});
  }

  // An error is recorded as a test failure before it turns into false, so EXPECT_FALSE(claim(...))
  // cannot pass quietly on a broken query.
  bool claim(Timestamp now) {
    auto r = reminder_claim_due(store(), now);
    EXPECT_TRUE(r) << r.error().display();
    return r && *r;
  }

  // As in claim(), an error fails the test and does not pass for "nothing pending".
  std::optional<Timestamp> next() {
    auto r = reminder_next_due_read(store());
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::nullopt;
  }
};

// B is inserted before A although both share a due time, so a claim that followed insertion order
// would take B first and fail the test.
TEST_F(DueRemindersTest, ClaimsEachDueTimeOnceInDueThenIdOrder) {
  const Timestamp due = at("2026-04-01T09:00:00.000Z");
  todo("B", due);
  todo("A", due);
  todo("C", due + milliseconds{1});
  EXPECT_EQ(next(), due);

  EXPECT_FALSE(claim(due - milliseconds{1}));
  EXPECT_TRUE(claim(due));  // due exactly now counts
  // B was due as well, but one call records a single delivery; the next claim takes B.
  EXPECT_EQ(text("SELECT group_concat(note_id) FROM reminder_deliveries"), "A");
  EXPECT_TRUE(claim(due));
  EXPECT_FALSE(claim(due));  // C falls due one millisecond later
  EXPECT_TRUE(claim(due + milliseconds{1}));
  // An hour on, all three notes are still open and past due, so only their delivery rows hold them
  // back.
  EXPECT_FALSE(claim(due + std::chrono::hours{1}));
  EXPECT_EQ(next(), std::nullopt);

  // A due time that moves is a new reminder; the old delivery row stays.
  const Timestamp later = due + std::chrono::days{1};
  // B and C keep their delivered due times, which leaves A as the sole pending note, one day
  // later.
  exec("UPDATE notes SET due_at=?1 WHERE id='A'", {later});
  EXPECT_EQ(next(), later);
  EXPECT_FALSE(claim(later - milliseconds{1}));
  EXPECT_TRUE(claim(later));
  // One row holds the original due time and the other the moved one.
  EXPECT_EQ(count("SELECT count(*) FROM reminder_deliveries WHERE note_id='A'"), 2);
}

// Each to-do breaks one condition of the query and meets the rest, so dropping any of those
// conditions makes the claim succeed and the test fail.
TEST_F(DueRemindersTest, NeverClaimsClosedSealedOrEarlierThanTheBound) {
  const Timestamp due = at("2026-04-01T09:00:00.000Z");
  const char* ids[] = {"CHECKED", "ARCHIVED", "TRASHED", "SEALED", "ARCHSTACK", "OLD", "NOTE"};
  add_stack("01HZZZZZZZZZZZZZZZZZZZZZC3", "off");
  exec("UPDATE stacks SET archived_at='2026-01-01T00:00:00.000Z' WHERE id='01HZZZZZZZZZZZZZZZZZZZZZC3'");
  // ARCHSTACK itself stays open; only the stack it lies in is archived.
  for (const char* id : ids) todo(id, due, std::string(id) == "ARCHSTACK" ? "01HZZZZZZZZZZZZZZZZZZZZZC3" : kStackA);
  exec("UPDATE notes SET checked_at='2026-03-02T00:00:00.000Z' WHERE id='CHECKED'");
  exec("UPDATE notes SET archived_at='2026-03-02T00:00:00.000Z' WHERE id='ARCHIVED'");
  exec("UPDATE notes SET deleted_at='2026-03-02T00:00:00.000Z' WHERE id='TRASHED'");
  // The existence of this row is what seals the note for the query; its contents play no part.
  exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) "
       "VALUES ('SEALED', 'l', x'00', x'00', '2026-01-01T00:00:00.000Z')");
  // One millisecond before the bound set in SetUp, the nearest value that must be left out.
  exec("UPDATE notes SET due_at='2026-02-28T23:59:59.999Z' WHERE id='OLD'");
  // The due time stays in place, so the kind alone excludes this note.
  exec("UPDATE notes SET kind='note' WHERE id='NOTE'");
  // Thirty days past the due time, so none of the notes is refused for being still ahead.
  EXPECT_FALSE(claim(due + std::chrono::days{30}));
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM reminder_deliveries"), 0);
}

// The to-do is due and open throughout, so the settings alone decide. The cases are reminders off,
// no bound, text that is no stamp, and a number where text is expected.
TEST_F(DueRemindersTest, OffOrWithoutAReadableBoundAnswersFalseAndWritesNothing) {
  todo("A", at("2026-04-01T09:00:00.000Z"));
  const char* settings[] = {
      R"({"reminders":false,"remindersSince":"2026-03-01T00:00:00.000Z"})",
      R"({"reminders":true})",
      R"({"reminders":true,"remindersSince":"soon"})",
      R"({"reminders":true,"remindersSince":12})",
  };
  for (const char* s : settings) {
    SCOPED_TRACE(s);
    exec("UPDATE settings SET json=?1 WHERE key='detection'", {std::string(s)});
    EXPECT_FALSE(claim(at("2026-05-01T00:00:00.000Z")));
  }
  // A missing row is different from a row with missing keys, and must give a plain answer rather
  // than an error.
  exec("DELETE FROM settings WHERE key='detection'");
  EXPECT_FALSE(claim(at("2026-05-01T00:00:00.000Z")));
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM reminder_deliveries"), 0);
}

// Reminders follow instants, so a to-do set for a local wall-clock time is
// reminded at that time on either side of a clock change.
class DueRemindersDstTest : public DueRemindersTest {
 protected:
  // The zone is switched before the base fixture runs, so the store is already set up under Berlin
  // time. tzset makes the C library take up the changed variable.
  void SetUp() override {
    const char* tz = getenv("TZ");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    if (tz) saved_tz_ = tz;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    DueRemindersTest::SetUp();
  }
  // The variable is process-wide, so it is put back for the tests that follow. An unset TZ is
  // removed again, as an empty value would not mean the same.
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // Turns a Berlin wall-clock time into an instant. A time the clock change skips or repeats has
  // no single instant; the expectation then fails and a default Timestamp is returned.
  static Timestamp local(int y, unsigned m, unsigned d, int h, int min) {
    using namespace std::chrono;
    const local_days date{year{y} / month{m} / day{d}};
    auto wall = local_time<milliseconds>{date.time_since_epoch()} + hours{h} + minutes{min};
    auto instant = time_local_to_utc(wall, TimeZone::system());
    EXPECT_TRUE(instant);
    return instant.value_or(Timestamp{});
  }

  // Empty when TZ was not set at all.
  std::optional<std::string> saved_tz_;
};

TEST_F(DueRemindersDstTest, WallClockDueTimesAcrossSpringAndAutumnChanges) {
  // 09:00 on the day before and the day after spring-forward (29 March 2026).
  const Timestamp before = local(2026, 3, 28, 9, 0);
  // Berlin goes from UTC+1 to UTC+2 in between, so the same 09:00 falls at 08:00Z and then at
  // 07:00Z, 47 hours apart rather than 48.
  const Timestamp after = local(2026, 3, 30, 9, 0);
  EXPECT_EQ(time_format_stamp(before), "2026-03-28T08:00:00.000Z");
  EXPECT_EQ(time_format_stamp(after), "2026-03-30T07:00:00.000Z");
  todo("SPRING1", before);
  todo("SPRING2", after);
  EXPECT_TRUE(claim(before));
  EXPECT_FALSE(claim(after - milliseconds{1}));
  EXPECT_TRUE(claim(after));

  // 02:30 is repeated on 25 October 2026 and cannot name one due time; the
  // hour around it still gives two instants an hour apart.
  EXPECT_FALSE(time_local_to_utc(std::chrono::local_time<milliseconds>{
                                     std::chrono::local_days{std::chrono::year{2026} / 10 / 25}.time_since_epoch()} +
                                     std::chrono::hours{2} + std::chrono::minutes{30},
                                 TimeZone::system()));
  const Timestamp first = local(2026, 10, 25, 1, 30);
  const Timestamp second = local(2026, 10, 25, 3, 30);
  // 01:30 is still UTC+2, or 23:30Z the day before, and 03:30 is UTC+1, or 02:30Z: three hours
  // pass while the clock face advances by two.
  EXPECT_EQ(second - first, std::chrono::hours{3});
  // The later to-do is inserted first, so the order of claims below can only come from the due
  // times.
  todo("AUTUMN2", second);
  todo("AUTUMN1", first);
  EXPECT_EQ(next(), first);
  // Both are due by now, yet the first claim must take the earlier one.
  EXPECT_TRUE(claim(second));
  EXPECT_EQ(text("SELECT note_id FROM reminder_deliveries ORDER BY rowid DESC LIMIT 1"), "AUTUMN1");
  EXPECT_TRUE(claim(second));
  EXPECT_EQ(text("SELECT note_id FROM reminder_deliveries ORDER BY rowid DESC LIMIT 1"), "AUTUMN2");
}

}  // namespace
}  // namespace quillory
